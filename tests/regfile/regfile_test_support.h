// Helpers for the importer's tests: expected ops written compactly, and a readable dump of
// ops so that a failing case shows the whole difference.
#ifndef VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H
#define VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/regfile/regfile.h"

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

inline regfile::Op MakeOp(regfile::OpKind kind, std::string key, std::string name,
                          std::uint32_t type, Bytes data, int line, std::string file) {
  regfile::Op op;
  op.kind = kind;
  op.key = std::move(key);
  op.name = std::move(name);
  op.type = type;
  op.data = std::move(data);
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
    out += op.where.file + ":" + std::to_string(op.where.line) + " " +
           kKinds[static_cast<int>(op.kind)] + " [" + op.key + "]";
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

}  // namespace regfile_test

#endif  // VEXAMF_TESTS_REGFILE_REGFILE_TEST_SUPPORT_H
