// Map: Header (a key's line), then each value's data in the plainest form that reads back to the
// same bytes: "text", dword:, multi_sz: (image dialect), else hex(N): in lines of at most 80
// characters; for the desktop dialect the whole text in UTF-16LE with CRLF line ends at the end.
#include "sim/input/regfile/reg_writer.h"

#include <utf8.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/overrides.h"
#include "sim/input/regfile/utf16.h"

namespace regfile {
namespace {

constexpr std::size_t kWidth = 80;

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The UTF-8 text of UTF-16LE `data` when it is exactly `text` + NUL (for sz) and holds nothing
// the importer would read differently ($( expansion, a LOC_ token, line breaks).
std::optional<std::string> PlainString(const std::vector<std::uint8_t>& data, std::size_t from,
                                       std::size_t units) {
  std::u16string wide;
  for (std::size_t i = 0; i < units; ++i) {
    wide.push_back(static_cast<char16_t>(data[from + 2 * i] | (data[from + 2 * i + 1] << 8)));
  }
  std::string text;
  try {
    utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(text));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  if (text.find('\0') != std::string::npos || text.find('\n') != std::string::npos ||
      text.find('\r') != std::string::npos || text.find("$(") != std::string::npos ||
      text.rfind("LOC_", 0) == 0) {
    return std::nullopt;
  }
  return text;
}

// "text" for a string value that reads back the same, else none.
std::optional<std::string> StringForm(const std::vector<std::uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return std::nullopt;
  const std::optional<std::string> text = PlainString(data, 0, data.size() / 2 - 1);
  if (!text) return std::nullopt;
  std::vector<std::uint8_t> again;
  AppendUtf16Le(*text, again);
  AppendUtf16Nul(again);
  if (again != data) return std::nullopt;
  return "\"" + Escaped(*text) + "\"";
}

// multi_sz:"a","b" for a list that reads back the same (no empty strings), else none.
std::optional<std::string> MultiForm(const std::vector<std::uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::vector<std::string> strings;
  std::size_t start = 0;
  const std::size_t units = data.size() / 2;
  for (std::size_t i = 0; i + 1 < units; ++i) {
    if (data[2 * i] != 0 || data[2 * i + 1] != 0) continue;
    if (i == start) return std::nullopt;  // an empty string inside the list
    const std::optional<std::string> text = PlainString(data, 2 * start, i - start);
    if (!text) return std::nullopt;
    strings.push_back(*text);
    start = i + 1;
  }
  std::vector<std::uint8_t> again;
  std::string out = "multi_sz:";
  for (std::size_t i = 0; i < strings.size(); ++i) {
    out += (i == 0 ? "\"" : ",\"") + Escaped(strings[i]) + "\"";
    AppendUtf16Le(strings[i], again);
    AppendUtf16Nul(again);
  }
  AppendUtf16Nul(again);
  if (again != data) return std::nullopt;
  return out;
}

// hex: or hex(N): with its bytes; continued lines start with two blanks.
std::string HexForm(std::uint32_t type, const std::vector<std::uint8_t>& data, std::size_t lead) {
  char prefix[24];
  if (type == kTypeBinary) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
  }
  std::string out = prefix;
  std::size_t column = lead + out.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    const bool last = i + 1 == data.size();
    if (column + 3 + (last ? 0 : 1) > kWidth) {
      out += "\\\n  ";
      column = 2;
    }
    out += byte;
    column += 2;
    if (!last) {
      out += ",";
      ++column;
    }
  }
  return out;
}

std::string DataForm(const Op& op, std::size_t lead, Dialect dialect) {
  const std::vector<std::uint8_t> data = op.data.ToVector();
  if (op.type == kTypeNumber && data.size() == 4) {
    char text[16];
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | data[static_cast<std::size_t>(i)];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(n));
    return text;
  }
  if (op.type == kTypeString) {
    if (const auto text = StringForm(data)) return *text;
  }
  if (op.type == kTypeMultiString && dialect == Dialect::Image) {
    if (const auto list = MultiForm(data)) return *list;
  }
  return HexForm(op.type, data, lead);
}

std::string Origin(const Location& where) {
  std::string out = " ; " + Where(where);
  for (const Inclusion* at = where.includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    out += ", included from " + Where(at->site);
  }
  return out;
}

std::string Header(std::string_view key, bool remove) {
  std::string out = std::string("[") + (remove ? "-" : "") + "HKEY_LOCAL_MACHINE" +
                    (key.empty() ? "" : "\\");
  return out.append(key) + "]";
}

// The UTF-8 text as a desktop editor's file: a byte-order mark, UTF-16LE, CRLF line ends.
std::string DesktopBytes(const std::string& text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  std::vector<std::uint8_t> wide = {0xFF, 0xFE};
  AppendUtf16Le(crlf, wide);
  return std::string(wide.begin(), wide.end());
}

}  // namespace

std::string WriteRegistry(const std::vector<Op>& ops, bool provenance, Dialect dialect) {
  std::string out = "Windows Registry Editor Version 5.00\n";
  std::optional<std::string> open;  // the key the last header opened
  // With the origins, a value set again over another file's says whose it replaced.
  const std::vector<std::size_t> over =
      provenance ? OverriddenOps(ops) : std::vector<std::size_t>(ops.size(), kNotOverriding);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    const std::string origin = !provenance ? std::string()
                               : over[i] == kNotOverriding
                                   ? Origin(op.where)
                                   : Origin(op.where) + ", over " + Where(ops[over[i]].where);
    switch (op.kind) {
      case OpKind::CreateKey:
      case OpKind::DeleteKey: {
        const bool remove = op.kind == OpKind::DeleteKey;
        out += "\n" + Header(op.key, remove) + origin + "\n";
        if (remove) {
          open.reset();
        } else {
          open = op.key;
        }
        continue;
      }
      case OpKind::SetValue:
      case OpKind::DeleteValue:
        break;
    }
    if (!open || *open != op.key) {
      out += "\n" + Header(op.key, false) + "\n";
      open = op.key;
    }
    const std::string name = op.name.empty() ? "@" : "\"" + Escaped(op.name) + "\"";
    std::string data =
        op.kind == OpKind::DeleteValue ? "-" : DataForm(op, name.size() + 1, dialect);
    // The comment goes behind the first line, after a continuation's '\' if there is one.
    const std::size_t firstBreak = data.find('\n');
    if (firstBreak == std::string::npos) {
      data += origin;
    } else {
      data.insert(firstBreak, origin);
    }
    out += name + "=" + data + "\n";
  }
  return dialect == Dialect::Desktop ? DesktopBytes(out) : out;
}

}  // namespace regfile
