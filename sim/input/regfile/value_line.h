// A value line: "name"=data or @=data, with the lines its '\' continuations take.
#ifndef VEXAMF_SIM_INPUT_REGFILE_VALUE_LINE_H
#define VEXAMF_SIM_INPUT_REGFILE_VALUE_LINE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {

struct ValueLine {
  bool remove = false;  // "name"=-
  std::string_view name;  // of the line, or of ValueContext::nameScratch: until the next value
  std::uint32_t type = 0;
  const std::vector<std::uint8_t>* data = nullptr;  // ValueContext::bytes, until the next value
};

struct ValueContext {
  bool ansi;           // REGEDIT4 or no header: widen hex(2) and hex(7), and give them their NUL
  Preprocessor& more;  // the lines of '\' continuations, and warnings
  // Reused from value to value: a value's data is stored once, where its op keeps it.
  std::vector<std::uint8_t>& bytes;    // the value's data as the registry holds it
  std::vector<std::uint8_t>& scratch;  // hex(2) and hex(7) bytes of an ANSI file before widening
  std::string& textScratch;  // a string's text with its escapes undone
  std::string& nameScratch;  // the same for the value's name
};

// `line.text` starts with '"' or '@'. Throws a Failure at the column where the input goes wrong;
// the continuation lines of a value that fails are skipped first.
ValueLine ParseValueLine(const SourceLine& line, const ValueContext& context);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_VALUE_LINE_H
