// Reads a scenario file (TOML). Every key is checked: an unknown key, a wrong type or a value out
// of range is an InputError "file:line: what was expected", so a typo never runs silently.
#ifndef VEXAMF_SIM_INPUT_SCENARIO_FILE_H
#define VEXAMF_SIM_INPUT_SCENARIO_FILE_H

#include <string>

#include "sim/input/scenario.h"

namespace sim {

// path: the scenario file as given; registry paths in it are made relative to its directory.
// Throws InputError.
Scenario LoadScenarioFile(const std::string& path);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_SCENARIO_FILE_H
