// The registry files of a run: all parsed first, so that a bad one stops the run before anything
// is set up; then applied to the emulated OS's registry in the order given.
#ifndef VEXAMF_SIM_REGISTRY_IMPORT_H
#define VEXAMF_SIM_REGISTRY_IMPORT_H

#include <set>
#include <string>
#include <vector>

#include "sim/regfile/regfile.h"

namespace sim {

struct ImportedRegistry {
  std::vector<regfile::Op> ops;          // every file's, in order
  std::vector<regfile::Error> warnings;  // things the importer skipped on purpose
};

// Throws InputError with every failing file's "file:line: ..." text, one per line.
ImportedRegistry ParseRegistryFiles(const std::vector<std::string>& files,
                                    const std::set<std::string>& defines);

// Into the emulated OS's registry (after hostos::Reset).
void ApplyToHost(const ImportedRegistry& registry);

}  // namespace sim

#endif  // VEXAMF_SIM_REGISTRY_IMPORT_H
