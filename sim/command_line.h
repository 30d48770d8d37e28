// The command line: `run SCENARIO`, or `init`/`enum` with registry files and knobs, turned into
// one Scenario.
#ifndef VEXAMF_SIM_COMMAND_LINE_H
#define VEXAMF_SIM_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace sim {

struct Invocation {
  bool sweep = false;            // `sweep`: one run per failure point (see sim/sweep/sweep.h)
  std::vector<std::string> ops;  // sweep --ops: the operations to fail; empty: every one
  Scenario scenario;
  bool json = false;
  bool calls = false;
  std::string driver;  // --driver, "" for the default search
};

// Parses argv. Returns the invocation to run, or none after printing help (exitCode 0) or a usage
// error (exitCode 1) to stderr. Throws InputError for a scenario file that cannot be used.
std::optional<Invocation> ParseCommandLine(int argc, char** argv, int& exitCode);

}  // namespace sim

#endif  // VEXAMF_SIM_COMMAND_LINE_H
