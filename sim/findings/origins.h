// Where the registry files declared what the findings name: the key header of each child and of
// each subkey that did not start.
#ifndef VEXAMF_SIM_FINDINGS_ORIGINS_H
#define VEXAMF_SIM_FINDINGS_ORIGINS_H

#include "sim/findings/findings.h"
#include "sim/input/registry_import.h"

namespace sim {

// Sets Child::origin and NotStarted::origin for every one whose key a header of the imported
// files created: the first header that created it after its last deletion. `model` is the one
// the warnings read (the keys the run was expected to read); a key it lacks is looked up in a
// model of its parent built from `registry`.
class RegistryModel;
void AddOrigins(Findings& findings, const ImportedRegistry& registry, const RegistryModel& model);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_ORIGINS_H
