// The names under which the emulated OS logs the operations a fault can be injected into: the
// platform operations the driver calls and the Card Services entry points. A fault naming anything
// else could never fire, so scenarios and --fail are checked against this list.
#ifndef VEXAMF_SIM_INPUT_PLATFORM_OPS_H
#define VEXAMF_SIM_INPUT_PLATFORM_OPS_H

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

const std::vector<std::string>& PlatformOperations();   // registry, memory, modules, devices, ...
const std::vector<std::string>& CardServicesEntries();  // the 26 names of "pcmcia.dll", slot order
bool IsFaultableOperation(const std::string& op);
bool IsCardServicesEntry(const std::string& name);

// For a name that is no such operation: "unknown operation 'X'; did you mean 'Y'?", or with every
// name when none is close.
std::string UnknownOperationText(const std::string& op);

// Why a fault may not give this result, or "" when it may. An operation whose result the driver
// uses as an address (a block it writes, an entry it calls) can only be made to fail with 0: any
// other number would hand it memory or code that is not there.
std::string FaultResultProblem(const std::string& op, std::uint64_t result);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_PLATFORM_OPS_H
