// Turns a file's bytes into the UTF-8 text the line parsers read.
#ifndef VEXAMF_SIM_INPUT_REGFILE_DECODE_H
#define VEXAMF_SIM_INPUT_REGFILE_DECODE_H

#include <string>
#include <string_view>

#include "sim/input/regfile/regfile.h"

namespace regfile {

// A file's text: the bytes it came from (UTF-8), or `converted` (from UTF-16LE or
// Windows-1252).
struct DecodedText {
  std::string converted;
  std::string_view original;
  bool isConverted = false;
  bool ansiFallback = false;  // no byte-order mark and not UTF-8: read as Windows-1252
  bool wide = false;          // UTF-16LE
  std::string_view Text() const { return isConverted ? std::string_view(converted) : original; }
};

// With Encoding::Auto: UTF-16LE with byte-order mark is converted; UTF-8 loses its byte-order
// mark, if any; text without one that is not valid UTF-8 is converted from Windows-1252. A
// forced encoding reads the bytes as that one (a byte-order mark of it is dropped). The text is
// valid UTF-8 without NUL characters; anything else throws a Failure naming `file` and the line
// where the bad bytes are. A UTF-8 result refers to `bytes`, which must outlive it.
DecodedText DecodeText(std::string_view bytes, const std::string& file,
                       Encoding encoding = Encoding::Auto);

// Appends the Windows-1252 character `byte` as UTF-8. The five bytes the code page leaves
// undefined stand for the control characters of the same number, as the platform maps them.
void AppendWindows1252(unsigned char byte, std::string& out);
// The UTF-16 unit of the Windows-1252 character `byte`.
char16_t Windows1252Unit(unsigned char byte);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_DECODE_H
