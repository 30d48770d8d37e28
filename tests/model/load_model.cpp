/*
 * Works out a load by arithmetic instead of walking keys: it gathers the distinct order levels,
 * sorts the children that start, and derives the enumeration count from where the last event
 * falls.
 */
#include "tests/model/load_model.h"

#include <algorithm>
#include <set>

namespace model {

Outcome Predict(const std::vector<Subkey>& subkeys) {
  const std::size_t n = subkeys.size();
  Outcome outcome;
  if (n == 0) return outcome;

  // Level 0 is walked even when no subkey has that order, and a subkey that cannot be enumerated
  // adds no level.
  std::set<std::uint32_t> levels = {0};
  for (const Subkey& subkey : subkeys) {
    if (subkey.enumerable) levels.insert(subkey.order);
  }
  const std::vector<std::uint32_t> walks(levels.begin(), levels.end());

  std::vector<std::size_t> startOrder;
  for (std::size_t i = 0; i < n; ++i) {
    if (subkeys[i].enumerable && subkeys[i].starts) startOrder.push_back(i);
  }
  std::stable_sort(startOrder.begin(), startOrder.end(), [&](std::size_t a, std::size_t b) {
    return subkeys[a].order < subkeys[b].order;
  });
  for (std::size_t i : startOrder) outcome.started.push_back(subkeys[i].name);

  const bool allAccounted = std::all_of(subkeys.begin(), subkeys.end(), [](const Subkey& subkey) {
    return !subkey.enumerable || subkey.starts;
  });
  if (!allAccounted) {
    outcome.enumerations = walks.size() * (n + 1);
    return outcome;
  }
  // The load ends at the later of: the last start (in the walk of its order), the last index that
  // cannot be enumerated (in the first walk).
  std::size_t endWalk = 0;
  std::size_t endIndex = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!subkeys[i].enumerable) endIndex = std::max(endIndex, i);
  }
  if (!startOrder.empty()) {
    const std::size_t last = startOrder.back();
    const auto walk = static_cast<std::size_t>(
        std::find(walks.begin(), walks.end(), subkeys[last].order) - walks.begin());
    // In the first walk a failed name can lie beyond the last start: a start at index 0 and a
    // failure at index 2 end the load at 2, after 3 calls.
    if (walk > 0 || last > endIndex) {
      endWalk = walk;
      endIndex = last;
    }
  }
  // Each walk before the last costs n + 1 calls.
  outcome.enumerations = endWalk * (n + 1) + endIndex + 1;
  return outcome;
}

}  // namespace model
