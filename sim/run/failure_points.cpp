#include "sim/run/failure_points.h"

#include <map>

#include "platform/host/host_os.h"
#include "sim/run/platform_ops.h"

namespace sim {

std::uint64_t UsualFailure(const std::string& op) {
  // The results the platform gives when each operation fails, as the driver must expect them.
  static const std::map<std::string, std::uint64_t> results = {
      {"RegOpenKeyEx", 2},      // file not found
      {"RegQueryValueEx", 31},  // general failure
      {"QueryKeyInfo", 31},
      {"EnumSubkey", 31},
      {"CloseKey", 6},  // invalid handle
      {"FreeBlock", 1},  // not 0: the block was not freed
      {"WaitMs", 1},
      {"LastErrorCode", 5},  // access denied: what a refused registration may leave
      {"CardAccessConfigurationRegister", 1},
      {"CardDeregisterClient", 1},
  };
  const auto found = results.find(op);
  if (found != results.end()) return found->second;
  // Handles and addresses fail as null; the other Card Services entries with a non-zero status.
  return IsCardServicesEntry(op) && op != "CardRegisterClient" ? 1 : 0;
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
    for (std::size_t k = 1; k <= reached; ++k) points.push_back({op, k, UsualFailure(op)});
  }
  return points;
}

}  // namespace sim
