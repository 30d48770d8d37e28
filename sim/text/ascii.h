// Names compared as the registry and the loaders compare them: ASCII letters without regard to
// case, every other byte (UTF-8 included) as it is. Header-only, for the registry file reader too.
#ifndef VEXAMF_SIM_TEXT_ASCII_H
#define VEXAMF_SIM_TEXT_ASCII_H

#include <string>
#include <string_view>

namespace sim {

constexpr char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Names are mostly written as they are compared with: the fold only where bytes differ.
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_ASCII_H
