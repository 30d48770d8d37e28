// The warnings of one run, in one list: the importer's (sim/regfile) and those on what the
// driver will read (driver_reads.h), less those switched off with -Wno-NAME.
#ifndef VEXAMF_SIM_DIAGNOSTICS_RUN_WARNINGS_H
#define VEXAMF_SIM_DIAGNOSTICS_RUN_WARNINGS_H

#include <set>
#include <string>
#include <vector>

#include "sim/diagnostics/diagnostic.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/regfile.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario.h"

namespace sim {

class RegistryModel;
// The keys whose model the import may build while it reads the files (ImportSettings::
// modelScopes): the run's key, which ModelForRun reads first.
std::vector<std::string> ScopesForRun(const Scenario& scenario);
// The model of the keys the run given by `scenario` reads: its key and, for Init, the device key
// that the active key's "Key" names, each with its subkeys; the import's when it built it.
// `registry` must outlive it.
RegistryModel ModelForRun(const ImportedRegistry& registry, const Scenario& scenario);
// Warnings and notes, in that order: the importer's first (in file order), then those on what
// the driver reads, from `model`. `sources`, when given, holds the files' lines (driver_reads.h).
std::vector<regfile::Error> RunWarnings(const ImportedRegistry& registry,
                                        const RegistryModel& model, const Scenario& scenario,
                                        const std::set<std::string>& disabled,
                                        regfile::SourceLines* sources = nullptr);

// The warnings among them, not the notes: what the reports list.
std::vector<Diagnostic> WarningsOnly(const std::vector<Diagnostic>& diagnostics);

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_RUN_WARNINGS_H
