// Equal texts, compared in line: the names and paths the findings compare call after call are a
// few bytes each, and the library's comparison costs a call of its own for each. A word at a
// time, the last overlapping the one before.
#ifndef VEXAMF_SIM_TEXT_SAME_BYTES_H
#define VEXAMF_SIM_TEXT_SAME_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sim {

inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  const auto differ = [&](std::size_t at, auto word) {
    std::memcpy(&word, a.data() + at, sizeof word);
    decltype(word) other;
    std::memcpy(&other, b.data() + at, sizeof other);
    return word != other;
  };
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      if (differ(at, std::uint64_t{})) return false;
    }
    return !differ(size - 8, std::uint64_t{});
  }
  if (size >= 4) return !differ(0, std::uint32_t{}) && !differ(size - 4, std::uint32_t{});
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_SAME_BYTES_H
