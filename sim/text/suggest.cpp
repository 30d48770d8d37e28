/*
 * Scores each candidate by its edit distance from the typed word and keeps the nearest one that
 * passes a limit set by the word's length.
 */
#include "sim/text/suggest.h"

#include <algorithm>

#include "sim/text/ascii.h"

namespace sim {
namespace {

// Optimal string alignment distance, ASCII case ignored.
std::size_t Edits(const std::string& a, const std::string& b) {
  const auto fold = FoldAscii;
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbours swapped cost one edit, not two changes: "tset" is 1 from "test".
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string Closest(const std::string& word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestEdits = 3;
  // Leading dashes are not part of what was typed wrong.
  const std::size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  for (const std::string& candidate : candidates) {
    const std::size_t edits = Edits(word, candidate);
    // Strictly fewer, so the first of equals stays and 3 edits are out. For "--tset" letters is 4,
    // so 1 edit passes and 2 do not; a word of dashes alone has 0 and matches nothing.
    if (edits < bestEdits && 2 * edits < letters) {
      best = candidate;
      bestEdits = edits;
    }
  }
  return best;
}

}  // namespace sim
