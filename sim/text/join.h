// A list for people: "a, b, c".
#ifndef VEXAMF_SIM_TEXT_JOIN_H
#define VEXAMF_SIM_TEXT_JOIN_H

#include <string>
#include <string_view>

namespace sim {

// The items (anything a std::string can be appended with) with separator between them.
template <typename Items>
std::string Join(const Items& items, std::string_view separator = ", ") {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    out += item;
    first = false;
  }
  return out;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_JOIN_H
