// Character classes and a cursor over one line, shared by the line parsers.
#ifndef VEXAMF_SIM_INPUT_REGFILE_SCAN_H
#define VEXAMF_SIM_INPUT_REGFILE_SCAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/text/ascii.h"

namespace regfile {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool IsIdentStart(char c) { return IsIdentChar(c) && !(c >= '0' && c <= '9'); }

// The value of each byte as a hex digit, or -1.
inline constexpr std::array<signed char, 256> kHexDigits = [] {
  std::array<signed char, 256> t{};
  for (int i = 0; i < 256; ++i) {
    t[static_cast<std::size_t>(i)] =
        static_cast<signed char>((i >= '0' && i <= '9')   ? i - '0'
                                 : (i >= 'a' && i <= 'f') ? i - 'a' + 10
                                 : (i >= 'A' && i <= 'F') ? i - 'A' + 10
                                                          : -1);
  }
  return t;
}();

inline int HexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

inline char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) { return sim::SameName(a, b); }

// The first `a` or `b` in [p, end), or `end`. Several bytes at a time: a value's text is mostly
// a long run with neither.
inline const char* FindEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  // Sixteen at a time where the machine has the instructions for it.
  const __m128i bytesA = _mm_set1_epi8(a);
  const __m128i bytesB = _mm_set1_epi8(b);
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, bytesA), _mm_cmpeq_epi8(block, bytesB)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t wordA = kOnes * static_cast<unsigned char>(a);
  const std::uint64_t wordB = kOnes * static_cast<unsigned char>(b);
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t xa = word ^ wordA;
    const std::uint64_t xb = word ^ wordB;
    // A zero byte of xa or xb sets its high bit here; the lowest bit set is exact (a borrow
    // only runs upwards from a zero byte).
    const std::uint64_t hits = (((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs;
    if (hits != 0) return p + (__builtin_ctzll(hits) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

inline std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Where a ';' comment starts outside "..." strings (with their \\ and \" escapes), or npos.
inline std::size_t CommentStart(std::string_view s) {
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '\\' && i + 1 < s.size()) {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      return i;
    }
  }
  return std::string_view::npos;
}

// A read position in one line of text.
class Cursor {
 public:
  explicit Cursor(std::string_view text = {}) : text_(text) {}

  void Reset(std::string_view text) {
    text_ = text;
    pos_ = 0;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  std::size_t Pos() const { return pos_; }
  std::string_view Rest() const { return text_.substr(pos_); }
  void Advance(std::size_t n = 1) { pos_ += n; }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  // Consumes `c` if it is next.
  bool Eat(char c) {
    if (Peek() != c || AtEnd()) return false;
    ++pos_;
    return true;
  }
  // Consumes `word` if it comes next, ignoring ASCII case.
  bool EatNoCase(std::string_view word) {
    if (!EqualsNoCase(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }
  // After optional blanks: nothing more, or a ';' comment.
  bool AtLineEnd() {
    SkipBlanks();
    return AtEnd() || text_[pos_] == ';';
  }
  // Reads 1 to `maxDigits` hex digits as a number; false (nothing consumed) if there are none
  // or more than `maxDigits`.
  bool HexNumber(std::size_t maxDigits, std::uint32_t& value) {
    std::size_t n = 0;
    std::uint32_t v = 0;
    while (pos_ + n < text_.size()) {
      const int d = HexDigit(text_[pos_ + n]);
      if (d < 0) break;
      if (n == maxDigits) return false;
      v = (v << 4) | static_cast<std::uint32_t>(d);
      ++n;
    }
    if (n == 0) return false;
    pos_ += n;
    value = v;
    return true;
  }
  // The identifier (letters, digits, '_') at the cursor, possibly empty; not consumed.
  std::string_view PeekIdent() const {
    std::size_t n = pos_;
    while (n < text_.size() && IsIdentChar(text_[n])) ++n;
    return text_.substr(pos_, n - pos_);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_SCAN_H
