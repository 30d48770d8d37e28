/*
 * Turns a registry value's raw bytes into text for people. UTF-16LE data is split at its NULs and
 * converted to UTF-8, dwords are shown in hex and decimal, and data that does not fit its type's
 * shape falls back to spaced hex. The appending forms write the common cases straight into the
 * caller's buffer and hand the rest to the general path, so that both give the same text.
 */
#include "sim/text/value_text.h"

#include <algorithm>
#include <charconv>

#include "platform/host/host_os.h"
#include "platform/vocabulary.h"
#include "sim/text/join.h"

namespace sim {

namespace {

// The UTF-16LE units of data from byte `at` up to the next NUL or the end; at moves past the NUL.
std::u16string UnitsFrom(const std::uint8_t* data, std::size_t size, std::size_t& at, bool& nul) {
  std::u16string units;
  nul = false;
  // A last odd byte is no whole unit and is left out. Running out of data leaves nul false, which
  // is how an unterminated string is told from a terminated one.
  for (; at + 1 < size; at += 2) {
    const auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
    if (unit == u'\0') {
      nul = true;
      at += 2;
      break;
    }
    units.push_back(unit);
  }
  return units;
}

// "0x%08x (%u)" of a 4-byte dword's data at `buffer` (kDwordText bytes), without a formatted print:
// a report shows one for every dword it lists. Returns the end of the text.
constexpr std::size_t kDwordText = 32;
char* DwordText(char* buffer, const std::vector<std::uint8_t>& data) {
  // Needs 4 bytes in data, which the callers check. The longest text, 0xffffffff (4294967295), is
  // 23 characters, within kDwordText.
  const std::uint32_t number = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) |
                               (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 24);
  buffer[0] = '0';
  buffer[1] = 'x';
  char* digits = buffer + 2;
  char* end = std::to_chars(digits, digits + 8, number, 16).ptr;
  // to_chars writes no leading zeros, so the digits move to the right of their 8 places and zeros
  // fill the left: 31 is written as 1f and becomes 0000001f. The ranges may overlap, hence the
  // backward copy; end still marks the old end for the fill.
  std::copy_backward(digits, end, digits + 8);
  std::fill(digits, digits + 8 - (end - digits), '0');
  end = digits + 8;
  *end++ = ' ';
  *end++ = '(';
  end = std::to_chars(end, buffer + kDwordText, number).ptr;
  *end++ = ')';
  return end;
}

}  // namespace

std::string Utf16Text(const std::vector<std::uint8_t>& data, bool* terminated) {
  return Utf16Text(data.data(), data.size(), terminated);
}

std::string Utf16Text(const std::uint8_t* data, std::size_t size, bool* terminated) {
  std::size_t at = 0;
  bool nul = false;
  const std::u16string units = UnitsFrom(data, size, at, nul);
  if (terminated != nullptr) *terminated = nul;
  return hostos::ToUtf8(units);
}

std::vector<std::string> Utf16Strings(const std::vector<std::uint8_t>& data) {
  std::vector<std::string> out;
  // Each pass consumes at least one unit, the NUL included, so an empty string still moves at on.
  // The units a, NUL, NUL give "a" and "".
  for (std::size_t at = 0; at + 1 < data.size();) {
    bool nul = false;
    out.push_back(hostos::ToUtf8(UnitsFrom(data.data(), data.size(), at, nul)));
  }
  return out;
}

std::vector<std::string> MultiStrings(const std::vector<std::uint8_t>& data) {
  // Empty strings at the end go, those in between stay: a, NUL, NUL, b, NUL, NUL gives "a", "",
  // "b".
  std::vector<std::string> strings = Utf16Strings(data);
  while (!strings.empty() && strings.back().empty()) strings.pop_back();  // the terminator
  return strings;
}

std::string Plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Pad(const std::string& text, std::size_t width) {
  // The width is in bytes, and longer text is kept whole rather than cut.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string_view KnownTypeName(std::uint32_t type) {
  switch (type) {
    case kRegTypeNone:
      return "none";
    case kRegTypeString:
      return "sz";
    case kRegTypeExpandString:
      return "expand_sz";
    case kRegTypeBinary:
      return "binary";
    case kRegTypeNumber:
      return "dword";
    case kRegTypeMultiString:
      return "multi_sz";
    case kRegTypeNumber64:
      return "qword";
    default:
      return {};
  }
}

std::string TypeName(std::uint32_t type) {
  const std::string_view known = KnownTypeName(type);
  return known.empty() ? "type " + std::to_string(type) : std::string(known);
}

std::string Hex(const std::vector<std::uint8_t>& data) { return hostos::Hex(data); }

std::string SpacedPairs(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // "0aff10" becomes "0a ff 10".
    if (i != 0) out += ' ';
    out += hex.substr(i, 2);
  }
  return out;
}

std::string SpacedHex(const std::vector<std::uint8_t>& data) { return SpacedPairs(Hex(data)); }

std::string DataText(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  // A string of odd size or a dword not of 4 bytes falls through to the hex at the end, as do
  // types without a form of their own here.
  if ((type == kRegTypeString || type == kRegTypeExpandString) && data.size() % 2 == 0) {
    return Quoted(Utf16Text(data));  // the first string: the text up to its NUL
  }
  if (type == kRegTypeMultiString && data.size() % 2 == 0) {
    std::vector<std::string> quoted;
    for (const std::string& text : MultiStrings(data)) quoted.push_back(Quoted(text));
    return quoted.empty() ? "(no strings)" : Join(quoted);
  }
  if (type == kRegTypeNumber && data.size() == 4) {
    char buffer[kDwordText];
    return std::string(buffer, DwordText(buffer, data));
  }
  return data.empty() ? "(empty)" : SpacedHex(data);
}

namespace {

// Out: a std::string or a TextBuffer.
template <typename Out>
void AppendDataTextTo(Out& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  if ((type == kRegTypeString || type == kRegTypeExpandString) && data.size() % 2 == 0) {
    // Most values' texts are printable ASCII: those are quoted as they are, unit by unit, made in
    // room given once.
    const std::size_t start = out.size();
    // Room for one character a unit and two quotes, the most the plain path writes. The pointer is
    // taken after the resize, which may move the text.
    out.resize(start + data.size() / 2 + 2);
    char* at = out.data() + start;
    *at++ = '"';
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const unsigned unit = static_cast<unsigned>(data[i] | (data[i + 1] << 8));
      if (unit == 0) break;
      if (unit < 0x20 || unit >= 0x7f) {
        // Takes back the partial text, so that the general path, which converts and escapes,
        // starts from the same place.
        out.resize(start);
        out += DataText(type, data);
        return;
      }
      *at++ = static_cast<char>(unit);
    }
    *at++ = '"';
    // Cuts the room left over when a NUL came early: the 6 bytes of A, B, NUL are given 5
    // characters and use 4.
    out.resize(static_cast<std::size_t>(at - out.data()));
    return;
  }
  if (type == kRegTypeNumber && data.size() == 4) {
    char buffer[kDwordText];
    out += std::string_view(buffer, static_cast<std::size_t>(DwordText(buffer, data) - buffer));
    return;
  }
  out += DataText(type, data);
}

}  // namespace

void AppendDataText(std::string& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  AppendDataTextTo(out, type, data);
}

void AppendDataText(TextBuffer& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  AppendDataTextTo(out, type, data);
}

std::string Quoted(const std::string& text) {
  if (!IsPlainAscii(text)) return "\"" + Printable(text) + "\"";
  std::string out;  // as it is, in one string: most values' texts are plain
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

}  // namespace sim
