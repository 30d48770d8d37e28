// The command line: `run SCENARIO`, or `init`/`enum` with registry files and knobs, turned into
// one Scenario; or `reg` with registry files.
#ifndef VEXAMF_SIM_INPUT_COMMAND_LINE_H
#define VEXAMF_SIM_INPUT_COMMAND_LINE_H

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/input/regfile/regfile.h"
#include "sim/input/scenario.h"

namespace sim {

struct Invocation {
  bool sweep = false;            // `sweep`: one run per failure point (see sim/sweep/sweep.h)
  std::vector<std::string> ops;  // sweep --ops: the operations to fail; empty: every one
  std::optional<std::size_t> maxPoints;  // sweep --max-points; none: the sweep's default
  Scenario scenario;
  std::string scenarioFile;  // run, sweep: the file the scenario came from
  bool json = false;
  bool brief = false;  // --brief: one line per child
  bool calls = false;
  bool fullValues = false;  // --full-values: long values whole in the text report
  std::string svg;     // --svg FILE: the run's start drawn as a timeline; "" for none, "-" for
                       // standard output in place of the report
  std::string driver;  // --driver, "" for the default search
  // Diagnostics, for every command.
  bool strict = false;                          // --strict: exit 4 on anything worth a look
  std::set<std::string> disabledWarnings;       // -Wno-NAME
  regfile::Encoding encoding = regfile::Encoding::Auto;  // --encoding
  std::map<std::string, regfile::Encoding> fileEncodings;  // --encoding FILE=ENC
  // The preprocessor, for every command: -U NAME, -I DIR, --strings DIR.
  std::vector<std::string> undefines;
  std::vector<std::string> includeDirs;
  std::vector<std::string> stringDirs;
  // `reg`: print the registry as imported instead of running.
  bool printRegistry = false;
  // `tree`: walk these folders and say of each platform file whether it reads.
  std::vector<std::string> treeRoots;
  bool treeWarnings = false;  // --warnings: show each warning too
  bool provenance = false;  // --provenance: each line's origin as a comment
  bool desktop = false;     // --desktop: in a desktop registry editor's dialect
  std::string keyOption;    // init, enum: the option that gave the key ("--key"), for hints
};

// Parses argv. Returns the invocation to run, or none after printing help or the version (with
// jsonFormat, the JSON report's format number; exitCode 0) or a usage error (exitCode 1) to
// stderr. Throws InputError for a scenario file that cannot be used.
std::optional<Invocation> ParseCommandLine(int argc, char** argv, int jsonFormat, int& exitCode);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_COMMAND_LINE_H
