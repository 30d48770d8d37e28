// UTF-8 -> UTF-16LE bytes, through utf8cpp.
#include "sim/input/regfile/utf16.h"

#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Writes the ASCII characters `utf8` starts with at `at`, one unit each; returns how many (up to
// the first other byte, which utf8cpp reads). Several at a time.
std::size_t WidenAsciiPrefix(std::string_view utf8, std::uint8_t* at) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time where the machine has the instructions for it: each byte interleaved with
  // a zero.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= utf8.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + i));
    if (_mm_movemask_epi8(block) != 0) break;  // a byte with its high bit set
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2 * i), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 2 * i + 16), _mm_unpackhi_epi8(block, zero));
  }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 4 <= utf8.size(); i += 4) {
    std::uint32_t four = 0;
    std::memcpy(&four, utf8.data() + i, sizeof four);
    if ((four & 0x80808080u) != 0) break;
    // abcd -> a0b0c0d0: each byte moved to the low half of a 16-bit unit.
    std::uint64_t units = four;
    units = (units | (units << 16)) & 0x0000FFFF0000FFFFu;
    units = (units | (units << 8)) & 0x00FF00FF00FF00FFu;
    std::memcpy(at + 2 * i, &units, sizeof units);
  }
#endif
  for (; i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80; ++i) {
    at[2 * i] = static_cast<std::uint8_t>(utf8[i]);
    at[2 * i + 1] = 0;
  }
  return i;
}

}  // namespace

void AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // Each UTF-8 byte yields at most two bytes of UTF-16 (a 4-byte sequence: a surrogate pair).
  const std::size_t before = out.size();
  out.reserve(before + 2 * utf8.size() + 2);  // room for the NUL that usually follows
  out.resize(before + 2 * utf8.size());
  std::uint8_t* at = out.data() + before;
  // Most text is ASCII, whose characters are single UTF-16 units of the same value: store
  // that prefix directly and leave everything from the first other byte to utf8cpp.
  const std::size_t ascii = WidenAsciiPrefix(utf8, at);
  const Utf16LeWriter end =
      utf8::unchecked::utf8to16(utf8.begin() + ascii, utf8.end(), Utf16LeWriter(at + 2 * ascii));
  out.resize(static_cast<std::size_t>(end.At() - out.data()));
}

void AssignUtf16LeNul(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // An ASCII text (most) is one unit a byte: the vector is sized once and filled in one pass.
  out.resize(2 * utf8.size() + 2);
  if (WidenAsciiPrefix(utf8, out.data()) < utf8.size()) {
    out.clear();
    AppendUtf16Le(utf8, out);
    AppendUtf16Nul(out);
    return;
  }
  out[2 * utf8.size()] = 0;  // the NUL unit: resize kept what a longer text left there
  out[2 * utf8.size() + 1] = 0;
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
