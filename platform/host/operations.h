// The table of operations: every operation of platform/platform.h, in its order, then the entry
// points of "pcmcia.dll" in slot order, one row each. The emulated OS logs a call only under a
// name this table holds; the sweep's failure points, the fault checks, the reports' fields and the
// tests' fault table read it. A new operation is a row here and its functions.
#ifndef VEXAMF_PLATFORM_HOST_OPERATIONS_H
#define VEXAMF_PLATFORM_HOST_OPERATIONS_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace hostos {

struct Operation {
  std::string_view name;
  bool logged;        // its calls are logged (the UTF-16 length and copy are not)
  bool faultable;     // a failure the driver must handle can be injected (FailAt)
  bool cardServices;  // an entry point of "pcmcia.dll" rather than of platform.h
  std::uint64_t usualFailure;  // what it gives when it fails, as the driver must expect it
  bool returnsHandle;          // its result is a handle or an address (0 when none)
  bool returnsRegistryResult;  // its result is a registry result code
  // For an address the driver uses (a block it writes, an entry it calls): what the address is.
  // Such an operation can only be made to fail with 0. "" for the others.
  std::string_view usedAddress;
};

// Every row, in the order above.
const std::vector<Operation>& Operations();

// The row named so (exactly), or null.
const Operation* FindOperation(std::string_view name);

}  // namespace hostos

#endif  // VEXAMF_PLATFORM_HOST_OPERATIONS_H
