// "Did you mean": the known word closest to a mistyped one.
#ifndef VEXAMF_SIM_TEXT_SUGGEST_H
#define VEXAMF_SIM_TEXT_SUGGEST_H

#include <string>
#include <vector>

namespace sim {

// The candidate nearest to word in edits (an insertion, a deletion, a change or two neighbours
// swapped, each one edit), when it is near enough to be what was meant: at most 2 edits and
// fewer than half the word's length. "" otherwise; the first of equally near ones.
std::string Closest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_SUGGEST_H
