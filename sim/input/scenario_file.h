// Reads a scenario file (TOML). Every key is checked: an unknown key, a wrong type or a value out
// of range is an InputError "file:line: what was expected", so a typo never runs silently.
#ifndef VEXAMF_SIM_INPUT_SCENARIO_FILE_H
#define VEXAMF_SIM_INPUT_SCENARIO_FILE_H

#include <string>
#include <vector>

#include "sim/input/scenario.h"

namespace sim {

// A table of the scenario file and the keys it may hold; the top level's name is "".
struct ScenarioTable {
  std::string name;  // as a scenario file writes its header: "[card]", "[modules.\"NAME\"]"
  std::vector<std::string> keys;
};

// Every table and key a scenario file may hold, as its reader checks them (and --help lists).
const std::vector<ScenarioTable>& ScenarioTables();

// path: the scenario file as given; registry paths in it are made relative to its directory.
// Throws InputError.
Scenario LoadScenarioFile(const std::string& path);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_SCENARIO_FILE_H
