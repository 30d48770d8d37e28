// Counted sixteen bytes at a time where the machine has SSE2, else eight: a piece of a large file
// is counted before it is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/input/regfile/lines.h"
#include "sim/text/byte_words.h"

namespace regfile {
namespace {

// High bits exactly where a byte of `word` is `c` (no borrow marks a byte beside one).
std::uint64_t Marks(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = word ^ (sim::kByteOnes * std::uint64_t{c});
  return ~(((x & kLows) + kLows) | x | kLows);
}

// The marks of a word, counted: one multiply adds up the eight bytes' bits (a count of bits would
// be a call where the build targets processors without the instruction).
int Count(std::uint64_t marks) { return static_cast<int>(((marks >> 7) * sim::kByteOnes) >> 56); }

}  // namespace

std::size_t CountLineBreaks(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  const bool hasCr = n > 0 && std::memchr(p, '\r', n) != nullptr;
  std::size_t breaks = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, each byte's count kept in its own lane (a lane counts up to 2 a step)
  // and the lanes added up before any could pass 255.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  constexpr std::size_t kSteps = 127;
  while (i + 17 <= n) {
    __m128i lanes = zero;
    for (std::size_t step = 0; step < kSteps && i + 17 <= n; ++step, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, lf));
      if (hasCr) {
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i bare = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(bytes, cr));
        lanes = _mm_sub_epi8(lanes, bare);
      }
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  // Each word with the one a byte further on, whose marks stand beside the first's: a CR is
  // bare when the byte after it is no LF. Words of the two byte orders pair alike.
  for (; i + 9 <= n; i += 8) {
    const std::uint64_t word = sim::WordAt(p + i);
    breaks += static_cast<std::size_t>(Count(Marks(word, '\n')));
    if (hasCr) {
      const std::uint64_t lfAfter = Marks(sim::WordAt(p + i + 1), '\n');
      breaks += static_cast<std::size_t>(Count(Marks(word, '\r') & ~lfAfter));
    }
  }
  for (; i < n; ++i) {
    if (p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'))) ++breaks;
  }
  return breaks;
}

}  // namespace regfile
