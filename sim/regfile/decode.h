// Turns a file's bytes into the UTF-8 text the line parsers read.
#ifndef VEXAMF_SIM_REGFILE_DECODE_H
#define VEXAMF_SIM_REGFILE_DECODE_H

#include <string>
#include <string_view>

namespace regfile {

// UTF-16LE with byte-order mark is converted; UTF-8 loses its byte-order mark, if any. The
// result is valid UTF-8 without NUL characters; anything else throws a Failure naming `file`
// and the line where the bad bytes are.
std::string DecodeText(std::string_view bytes, const std::string& file);

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_DECODE_H
