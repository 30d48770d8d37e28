/*
 * Holds the table of operations that fault sweeps fail in turn, and the loop that drives such a
 * sweep. Each row pairs an operation with its usual failing result and a predicate that looks at
 * the call log and says whether that failure makes the export return null. ForEachFailurePoint
 * moves the failure one call further each time, and FailedCall finds it in the log for the
 * predicates.
 */
#include "tests/support/fault_table.h"

#include <string>

#include "platform/host/operations.h"

namespace testsupport {
namespace {

bool Never(const FailureContext&) { return false; }
bool Always(const FailureContext&) { return true; }

// Only an allocation made directly after QueryKeyInfo counts; the first test keeps index 0 from
// wrapping around.
bool ListBlock(const FailureContext& f) {
  return f.failed > 0 && f.calls[f.failed - 1].op == "QueryKeyInfo";
}

bool ActiveOrLoaderKey(const FailureContext& f) {
  return f.failed == f.exportStart || f.calls[f.failed].Text("name") == f.loaderPath;
}

bool DeviceKeyPath(const FailureContext& f) { return f.calls[f.failed].Text("name") == "Key"; }

// The operation failing with the result it usually gives on failure (platform/host/operations.h).
SweptOperation Swept(const char* op, bool (*failsExport)(const FailureContext&),
                     bool clientMayStay = false, bool needsRefusedRegistration = false) {
  const hostos::Operation* row = hostos::FindOperation(op);
  // Rejects a misspelt or unfaultable name before the row is read.
  if (row == nullptr || !row->faultable) hostos::Violation(std::string(op) + " cannot be failed");
  return {op, row->usualFailure, failsExport, clientMayStay, needsRefusedRegistration};
}

}  // namespace

const std::vector<SweptOperation>& SweptOperations() {
  static const std::vector<SweptOperation> operations = {
      Swept("AllocBlock", ListBlock),
      Swept("FreeBlock", Never),
      Swept("RegOpenKeyEx", ActiveOrLoaderKey),
      Swept("RegQueryValueEx", DeviceKeyPath),
      Swept("QueryKeyInfo", Always),
      Swept("EnumSubkey", Never),
      Swept("CloseKey", Never),
      Swept("OpenOwnDriverKey", Never),
      Swept("LoadModule", Never),
      Swept("LoadDriverModule", Never),
      Swept("FindEntry", Never),
      Swept("FreeModule", Never),
      Swept("StartDevice", Never),
      Swept("StartDeviceWithParams", Never),
      Swept("StopDevice", Never),
      Swept("WaitMs", Never),
      Swept("DropThreadNotifications", Never),
      Swept("LastErrorCode", Never, false, true),
      Swept("CardRegisterClient", Never),
      Swept("CardAccessConfigurationRegister", Never),
      Swept("CardDeregisterClient", Never, true),
  };
  return operations;
}

std::size_t FailedCall(const std::vector<hostos::Call>& calls) {
  std::size_t failed = 0;
  while (failed < calls.size() && !calls[failed].injected) ++failed;
  // Equals calls.size() if nothing was injected, which is not a valid index.
  return failed;
}

std::size_t ForEachFailurePoint(const std::function<void(std::size_t k)>& run,
                                const std::function<void(std::size_t k)>& check) {
  std::size_t points = 0;
  for (std::size_t k = 1;; ++k) {
    // If the operation is called three times, run sees k = 1 to 4, check sees 1 to 3, and 3 is
    // returned.
    run(k);
    if (!hostos::FaultFired()) return points;
    ++points;
    check(k);
  }
}

}  // namespace testsupport
