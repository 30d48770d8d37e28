// How text becomes registry bytes: UTF-16LE, as the device's registry stores strings.
#ifndef VEXAMF_SIM_INPUT_REGFILE_UTF16_H
#define VEXAMF_SIM_INPUT_REGFILE_UTF16_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace regfile {

// Appends `utf8` as UTF-16LE (no terminator). `utf8` must be valid UTF-8: every text the
// parsers see is checked once, when its file is decoded or its line expanded, and they cut it
// only at ASCII characters.
void AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out);

// Makes `out` the UTF-16LE of `utf8` (as AppendUtf16Le reads it) and one NUL unit after it.
void AssignUtf16LeNul(std::string_view utf8, std::vector<std::uint8_t>& out);

// Appends one UTF-16 NUL unit (two zero bytes).
void AppendUtf16Nul(std::vector<std::uint8_t>& out);

// Widens ANSI bytes to UTF-16LE, one unit per byte (Windows-1252), as desktop tools store the
// hex(2) and hex(7) bytes of an ANSI file.
std::vector<std::uint8_t> WidenAnsi(const std::vector<std::uint8_t>& bytes);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_UTF16_H
