// The operations the fault sweeps fail in turn, and the outcomes the failure tables allow for each.
#ifndef VEXAMF_TESTS_SUPPORT_FAULT_TABLE_H
#define VEXAMF_TESTS_SUPPORT_FAULT_TABLE_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/host_os.h"

namespace testsupport {

// Where a failure happened: the log, the failed call's index, the index of the export's first
// call (Init's or Enum's), and the path the loader walks (the device key for Init).
struct FailureContext {
  const std::vector<hostos::Call>& calls;
  std::size_t failed;
  std::size_t exportStart;
  std::string loaderPath;
};

struct SweptOperation {
  const char* op;
  std::uint64_t result;  // what the failing call returns
  // Whether this failure makes Init or Enum return null. Only a failure before the loader's first
  // enumeration does: the active key, "Key", the loader's key, its query, the list's block.
  bool (*failsExport)(const FailureContext& failure);
  // A refused deregistration leaves the client with Card Services: nothing the driver can undo.
  bool clientMayStay = false;
  // The operation is reached only when Card Services refuses the registration.
  bool needsRefusedRegistration = false;
};

const std::vector<SweptOperation>& SweptOperations();

// The index of the call that FailAt made fail.
std::size_t FailedCall(const std::vector<hostos::Call>& calls);

// An operation's failure points in turn: run(k) sets up a fresh world whose k-th call of the
// operation fails and runs the driver, for k = 1, 2, ... until a run no longer reaches its k-th
// call; check(k) then looks at each run that did. Returns how many did.
std::size_t ForEachFailurePoint(const std::function<void(std::size_t k)>& run,
                                const std::function<void(std::size_t k)>& check);

inline void PrintTo(const SweptOperation& swept, std::ostream* out) { *out << swept.op; }

}  // namespace testsupport

#endif  // VEXAMF_TESTS_SUPPORT_FAULT_TABLE_H
