// Eight bytes of a text looked at as one word: the scans of long texts (a report's lines, a
// registry file's values) look for a few kinds of byte this way rather than one byte at a time.
#pragma once

#include <cstdint>
#include <cstring>

namespace sim {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080u;

// The eight bytes at `at`, in whatever order the machine keeps them (the checks below look at
// each byte alike).
inline std::uint64_t WordAt(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// High bits where a byte is past ASCII.
inline std::uint64_t PastAsciiBytes(std::uint64_t word) { return word & kByteHighs; }

// High bits where a byte is below `bound` (1 to 0x80): exact as to whether there is one in a word
// of ASCII bytes (a borrow may mark a byte above one that is below too).
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned char bound) {
  return (word - kByteOnes * std::uint64_t{bound}) & ~word & kByteHighs;
}

// High bits where a byte is NUL; where a byte is `c`. Exact as BytesBelow is.
inline std::uint64_t ZeroBytes(std::uint64_t word) { return BytesBelow(word, 1); }
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  return ZeroBytes(word ^ (kByteOnes * std::uint64_t{c}));
}

}  // namespace sim
