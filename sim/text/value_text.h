// Registry values as a person reads them: the type's name and the data shown by type.
#ifndef VEXAMF_SIM_TEXT_VALUE_TEXT_H
#define VEXAMF_SIM_TEXT_VALUE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/text/printable.h"
#include "sim/text/text_buffer.h"

namespace sim {

std::string TypeName(std::uint32_t type);  // "sz", "dword", "multi_sz", ..., "type 9"

// TypeName of the types that have a name of their own; "" for the others (a report of many values
// names each one's type without making a string for it).
std::string_view KnownTypeName(std::uint32_t type);

// Strings quoted, multi-strings as a list, a 4-byte dword as hex and decimal, the rest as bytes.
std::string DataText(std::uint32_t type, const std::vector<std::uint8_t>& data);

// DataText(type, data) appended to out: a report of many values builds each line in one string.
void AppendDataText(std::string& out, std::uint32_t type, const std::vector<std::uint8_t>& data);
void AppendDataText(TextBuffer& out, std::uint32_t type, const std::vector<std::uint8_t>& data);

// Text of a UTF-16LE value up to its first NUL (all of it without one), as UTF-8 (a lone
// surrogate as U+FFFD); *terminated tells whether there was a NUL.
std::string Utf16Text(const std::vector<std::uint8_t>& data, bool* terminated = nullptr);
// The same for the `size` bytes at `data`.
std::string Utf16Text(const std::uint8_t* data, std::size_t size, bool* terminated = nullptr);

// The NUL-separated UTF-16 strings of data; the last one need not be terminated.
std::vector<std::string> Utf16Strings(const std::vector<std::uint8_t>& data);

// The strings of a multi_sz value: Utf16Strings without the empty ones that end the list.
std::vector<std::string> MultiStrings(const std::vector<std::uint8_t>& data);

// "01 00 ff".
std::string SpacedHex(const std::vector<std::uint8_t>& data);

// "0100ff".
std::string Hex(const std::vector<std::uint8_t>& data);

// Hex digits in pairs: "0201" as "02 01".
std::string SpacedPairs(const std::string& hex);

// "1 slot", "2 slots".
std::string Plural(std::size_t n, const std::string& one, const std::string& many);

// text padded with blanks to width (never cut).
std::string Pad(const std::string& text, std::size_t width);

// Printable(text) in double quotes.
std::string Quoted(const std::string& text);

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_VALUE_TEXT_H
