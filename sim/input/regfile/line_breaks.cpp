// Counted eight bytes at a time: a piece of a large file is counted before it is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
