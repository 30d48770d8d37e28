// A value line: "name"=data or @=data, with the lines its '\' continuations take.
#ifndef VEXAMF_SIM_REGFILE_VALUE_LINE_H
#define VEXAMF_SIM_REGFILE_VALUE_LINE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/regfile/regfile.h"

namespace regfile {

// Supplies the physical lines that follow a '\' continuation (already $(NAME)-expanded).
class LineFeed {
 public:
  virtual ~LineFeed() = default;
  // The next line of the same file and its number; false at the end of the file.
  virtual bool NextLine(std::string_view& text, int& number) = 0;
};

struct ValueLine {
  bool remove = false;  // "name"=-
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};

struct ValueContext {
  const std::string& file;
  int line;   // the line `text` is on
  bool ansi;  // REGEDIT4 or no header: widen hex(2) and hex(7)
  LineFeed& more;
  std::vector<Error>& warnings;
  // Reused from value to value, so that each value's data is allocated once, at its size.
  std::vector<std::uint8_t>& scratch;
  std::string& textScratch;  // a string's text with its escapes undone
};

// `text` starts with '"' or '@'. Throws a Failure naming the line where the input goes wrong.
ValueLine ParseValueLine(std::string_view text, const ValueContext& context);

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_VALUE_LINE_H
