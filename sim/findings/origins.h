// Where the registry files declared what the findings name: the key header of each child and of
// each subkey that did not start.
#ifndef VEXAMF_SIM_FINDINGS_ORIGINS_H
#define VEXAMF_SIM_FINDINGS_ORIGINS_H

#include "sim/findings.h"
#include "sim/registry_import.h"

namespace sim {

// Sets Child::origin and NotStarted::origin for every one whose key a header of the imported files created: the first
// header that created it after its last deletion.
void AddOrigins(Findings& findings, const ImportedRegistry& registry);
class RegistryModel;
void AddOrigins(Findings& findings, const RegistryModel& model);  // the registry's, built already

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_ORIGINS_H
