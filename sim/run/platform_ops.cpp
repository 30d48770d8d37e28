/*
 * Holds the names a fault can be set on, in two lists: platform operations and Card Services
 * entries. Each list is built on first use and then kept, so the references handed out stay valid.
 * The membership tests search these lists, while FaultResultProblem separately judges the result a
 * fault would give.
 */
#include "sim/run/platform_ops.h"

#include <algorithm>

#include "platform/card_services.h"
#include "platform/host/host_os.h"

namespace sim {

// ReachedPoints looks up call counts by these strings and, when given no names, lists its points
// in this order, with the Card Services entries after them.
const std::vector<std::string>& PlatformOperations() {
  // DebugPrint and the trace sink are left out: they log an injected result but have none to give.
  static const std::vector<std::string> ops = {"RegOpenKeyEx",
                                               "RegQueryValueEx",
                                               "CloseKey",
                                               "EnumSubkey",
                                               "QueryKeyInfo",
                                               "AllocBlock",
                                               "FreeBlock",
                                               "LoadModule",
                                               "LoadDriverModule",
                                               "FindEntry",
                                               "FreeModule",
                                               "StartDevice",
                                               "StartDeviceWithParams",
                                               "StopDevice",
                                               "OpenOwnDriverKey",
                                               "WaitMs",
                                               "LastErrorCode",
                                               "DropThreadNotifications"};
  return ops;
}

const std::vector<std::string>& CardServicesEntries() {
  // The UTF-16 names are converted to UTF-8 once, on the first call.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char16_t* name : kCardServicesEntryNames) out.push_back(hostos::ToUtf8(name));
    return out;
  }();
  return names;
}

namespace {
// The match is exact, case included: "allocblock" does not find "AllocBlock".
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool IsFaultableOperation(const std::string& op) {
  return Contains(PlatformOperations(), op) || Contains(CardServicesEntries(), op);
}

bool IsCardServicesEntry(const std::string& name) { return Contains(CardServicesEntries(), name); }

// An empty answer means no objection. A result of 0 passes for every operation; 6 passes for
// CloseKey but gets a message for AllocBlock. The name is not checked here, so an unknown
// operation passes too; IsFaultableOperation is the test for that.
std::string FaultResultProblem(const std::string& op, std::uint64_t result) {
  if (result == 0) return "";
  if (op == "AllocBlock")
    return "AllocBlock returns the block the driver writes: it can only fail with 0";
  if (op == "FindEntry")
    return "FindEntry returns the entry the driver calls: it can only fail with 0";
  return "";
}

}  // namespace sim
