// Turns a file's bytes into the UTF-8 text the line parsers read.
#ifndef VEXAMF_SIM_REGFILE_DECODE_H
#define VEXAMF_SIM_REGFILE_DECODE_H

#include <string>
#include <string_view>

namespace regfile {

// A file's text: the bytes it came from (UTF-8), or `converted` (from UTF-16LE).
struct DecodedText {
  std::string converted;
  std::string_view original;
  bool isConverted = false;
  std::string_view Text() const { return isConverted ? std::string_view(converted) : original; }
};

// UTF-16LE with byte-order mark is converted; UTF-8 loses its byte-order mark, if any. The
// text is valid UTF-8 without NUL characters; anything else throws a Failure naming `file`
// and the line where the bad bytes are. A UTF-8 result refers to `bytes`, which must outlive it.
DecodedText DecodeText(std::string_view bytes, const std::string& file);

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_DECODE_H
