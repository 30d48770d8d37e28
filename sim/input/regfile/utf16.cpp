// UTF-8 -> UTF-16LE bytes, through utf8cpp.
#include "sim/input/regfile/utf16.h"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "sim/input/regfile/decode.h"

namespace regfile {
namespace {

// Output iterator for utf8::utf8to16: stores each UTF-16 unit as two little-endian bytes
// into memory sized beforehand.
class Utf16LeWriter {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit Utf16LeWriter(std::uint8_t* at) : at_(at) {}
  Utf16LeWriter& operator*() { return *this; }
  Utf16LeWriter& operator++() {
    at_ += 2;
    return *this;
  }
  Utf16LeWriter operator++(int) {
    Utf16LeWriter before = *this;
    at_ += 2;
    return before;
  }
  Utf16LeWriter& operator=(std::uint16_t unit) {
    at_[0] = static_cast<std::uint8_t>(unit & 0xFFu);
    at_[1] = static_cast<std::uint8_t>(unit >> 8);
    return *this;
  }
  std::uint8_t* At() const { return at_; }

 private:
  std::uint8_t* at_;
};

}  // namespace

void AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // Each UTF-8 byte yields at most two bytes of UTF-16 (a 4-byte sequence: a surrogate pair).
  const std::size_t before = out.size();
  out.reserve(before + 2 * utf8.size() + 2);  // room for the NUL that usually follows
  out.resize(before + 2 * utf8.size());
  std::uint8_t* at = out.data() + before;
  // Most text is ASCII, whose characters are single UTF-16 units of the same value: store
  // that prefix directly and leave everything from the first other byte to utf8cpp.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) {
    at[2 * ascii] = static_cast<std::uint8_t>(utf8[ascii]);
    at[2 * ascii + 1] = 0;
    ++ascii;
  }
  const Utf16LeWriter end =
      utf8::unchecked::utf8to16(utf8.begin() + ascii, utf8.end(), Utf16LeWriter(at + 2 * ascii));
  out.resize(static_cast<std::size_t>(end.At() - out.data()));
}

void AssignUtf16LeNul(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // An ASCII text (most) is one unit a byte: the vector is made once at its size and filled.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  if (ascii < utf8.size()) {
    out.clear();
    AppendUtf16Le(utf8, out);
    AppendUtf16Nul(out);
    return;
  }
  out.assign(2 * utf8.size() + 2, 0);
  for (std::size_t i = 0; i < utf8.size(); ++i) out[2 * i] = static_cast<std::uint8_t>(utf8[i]);
}

void AppendUtf16Nul(std::vector<std::uint8_t>& out) {
  out.push_back(0);
  out.push_back(0);
}

std::vector<std::uint8_t> WidenAnsi(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> wide(2 * bytes.size(), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char16_t unit = Windows1252Unit(bytes[i]);
    wide[2 * i] = static_cast<std::uint8_t>(unit & 0xFFu);
    wide[2 * i + 1] = static_cast<std::uint8_t>(unit >> 8);
  }
  return wide;
}

}  // namespace regfile
