/*
 * Turns the call counts that the emulated OS holds after a run into a list of calls to fail,
 * pairing each with the operation's usual failure result.
 */
#include "sim/sweep/failure_points.h"

#include "platform/host/host_os.h"
#include "platform/host/operations.h"
#include "sim/input/platform_ops.h"

namespace sim {

std::uint64_t UsualFailure(const std::string& op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  return row == nullptr ? 0 : row->usualFailure;
}

std::vector<FailurePoint> ReachedPoints(const std::vector<std::string>& ops) {
  std::vector<std::string> names = ops;
  if (names.empty()) {
    names = PlatformOperations();
    names.insert(names.end(), CardServicesEntries().begin(), CardServicesEntries().end());
  }
  std::vector<FailurePoint> points;
  for (const std::string& op : names) {
    const std::size_t reached = hostos::CallCount(op);
    // An operation called three times gives points 1, 2 and 3; one never called gives none.
    for (std::size_t k = 1; k <= reached; ++k) points.push_back({op, k, UsualFailure(op)});
  }
  return points;
}

}  // namespace sim
