// Helpers for the importer's tests: expected ops written compactly, and a readable dump of
// ops so that a failing case shows the whole difference.
#ifndef VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H
#define VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile_test {

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE of an ASCII string plus the NUL terminator, written out without the importer's
// own conversion code.
inline Bytes Sz(std::string_view ascii) {
  Bytes out;
  for (const char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Several byte sequences one after the other.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A reader that serves `files` (by normalised path) in place of the disk, noting each path it is
// asked for in `asked` when given. `files` and `asked` must outlive it.
inline regfile::FileReader ReaderOf(const std::map<std::string, std::string>& files,
                                    std::vector<std::string>* asked = nullptr) {
  return [&files, asked](const std::filesystem::path& path, std::string& bytes) {
    const std::string name = path.lexically_normal().string();
    if (asked != nullptr) asked->push_back(name);
    const auto found = files.find(name);
    if (found == files.end()) return false;
    bytes = found->second;
    return true;
  };
}

inline regfile::Op MakeOp(regfile::OpKind kind, std::string key, std::string name,
                          std::uint32_t type, Bytes data, int line, std::string file) {
  regfile::Op op;
  op.kind = kind;
  op.key = std::move(key);
  op.name = std::move(name);
  op.type = type;
  op.data = data;
  op.where = regfile::Location{std::move(file), line};
  return op;
}

// Expected ops; `file` defaults to the name the table tests parse under.
inline const char* const kFile = "t.reg";
inline regfile::Op Create(std::string key, int line, std::string file = kFile) {
  return MakeOp(regfile::OpKind::CreateKey, std::move(key), "", 0, {}, line, std::move(file));
}
inline regfile::Op DeleteKey(std::string key, int line, std::string file = kFile) {
  return MakeOp(regfile::OpKind::DeleteKey, std::move(key), "", 0, {}, line, std::move(file));
}
inline regfile::Op Set(std::string key, std::string name, std::uint32_t type, Bytes data, int line,
                       std::string file = kFile) {
  return MakeOp(regfile::OpKind::SetValue, std::move(key), std::move(name), type, std::move(data),
                line, std::move(file));
}
inline regfile::Op DeleteValue(std::string key, std::string name, int line,
                               std::string file = kFile) {
  return MakeOp(regfile::OpKind::DeleteValue, std::move(key), std::move(name), 0, {}, line,
                std::move(file));
}

// One line per op with every field, data in hex.
inline std::string Dump(const std::vector<regfile::Op>& ops) {
  static const char* const kKinds[] = {"create", "delete-key", "set", "delete-value"};
  std::string out;
  for (const regfile::Op& op : ops) {
    out += op.where.file.str() + ":" + std::to_string(op.where.line) + " " +
           kKinds[static_cast<int>(op.kind)] + " [" + op.key.str() + "]";
    out += " \"" + op.name + "\" type=" + std::to_string(op.type) + " data=";
    for (const std::uint8_t b : op.data) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      out += hex;
    }
    out += "\n";
  }
  return out;
}

// The registry that `ops` leave behind, one line per key and per value, sorted (names folded
// to lower case, as the registry compares them): two op lists that build the same registry give
// the same text, whatever their order of creation or their locations.
inline std::string State(const std::vector<regfile::Op>& ops) {
  const auto fold = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  };
  std::map<std::string, std::map<std::string, std::string>> keys;
  const auto create = [&](const std::string& key) {
    std::string path;
    for (std::size_t i = 0; i <= key.size(); ++i) {
      if (i == key.size() || key[i] == '\\') keys[fold(key.substr(0, i))];
    }
  };
  for (const regfile::Op& op : ops) {
    const std::string key = fold(op.key.str());
    switch (op.kind) {
      case regfile::OpKind::CreateKey:
        create(op.key.str());
        break;
      case regfile::OpKind::DeleteKey:
        for (auto it = keys.begin(); it != keys.end();) {
          const bool under = it->first == key || it->first.rfind(key + "\\", 0) == 0;
          it = under ? keys.erase(it) : std::next(it);
        }
        break;
      case regfile::OpKind::SetValue: {
        create(op.key.str());
        std::string data = "type=" + std::to_string(op.type) + " data=";
        for (const std::uint8_t b : op.data) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x", b);
          data += hex;
        }
        keys[key][fold(op.name.str())] = data;
        break;
      }
      case regfile::OpKind::DeleteValue:
        if (keys.count(key) != 0) keys[key].erase(fold(op.name.str()));
        break;
    }
  }
  std::string out;
  for (const auto& [key, values] : keys) {
    out += "[" + key + "]\n";
    for (const auto& [name, data] : values) out += "  \"" + name + "\" " + data + "\n";
  }
  return out;
}

}  // namespace regfile_test

#endif  // VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H
