// The names under which the emulated OS logs the operations a fault can be injected into: the
// platform operations the driver calls and the Card Services entry points. A fault naming anything
// else could never fire, so scenarios and --fail are checked against this list.
#ifndef VEXAMF_SIM_PLATFORM_OPS_H
#define VEXAMF_SIM_PLATFORM_OPS_H

#include <string>
#include <vector>

namespace sim {

const std::vector<std::string>& PlatformOperations();   // registry, memory, modules, devices, ...
const std::vector<std::string>& CardServicesEntries();  // the 26 names of "pcmcia.dll", slot order
bool IsFaultableOperation(const std::string& op);
bool IsCardServicesEntry(const std::string& name);

}  // namespace sim

#endif  // VEXAMF_SIM_PLATFORM_OPS_H
