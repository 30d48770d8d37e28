// Warnings on what the driver will make of the imported registry: values whose type or place
// changes their meaning, near-misses of the names it reads, equal orders, "RegenumParms" names
// without a value, long subkey names, "Flags" bits without meaning. Each warning names the value
// or key it is about (its origin) and says what the driver will do with it.
#ifndef VEXAMF_SIM_DIAGNOSTICS_DRIVER_READS_H
#define VEXAMF_SIM_DIAGNOSTICS_DRIVER_READS_H

#include <vector>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/regfile.h"
#include "sim/input/scenario.h"
#include "sim/diagnostics/registry_model.h"

namespace sim {

// For the keys the scenario's run reads: in init mode the active key (scenario.key) and the
// device key its "Key" names, in enum mode the key enumerated; and their subkeys. `sources`,
// when given, holds the registry files' lines: a warning on one string of a list then points at
// that string.
std::vector<regfile::Error> DriverReadWarnings(const RegistryModel& registry,
                                               const Scenario& scenario,
                                               regfile::SourceLines* sources = nullptr);

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_DRIVER_READS_H
