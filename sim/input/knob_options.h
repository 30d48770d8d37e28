// The knobs that run, init and enum share, each one a key of the scenario file too: their options
// on the command line, and the values given checked and applied over a Scenario.
#ifndef VEXAMF_SIM_INPUT_KNOB_OPTIONS_H
#define VEXAMF_SIM_INPUT_KNOB_OPTIONS_H

#include <string>
#include <vector>

#include "sim/input/scenario.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace sim {

struct Knobs {
  std::vector<std::string> files;
  std::vector<std::string> images;
  std::vector<std::string> defines;
  std::string key;
  bool realTime = false;
  bool noDeinit = false;
  bool noDeactivate = false;
  bool noCardServices = false;
  std::vector<std::string> missingExports;
  std::string refuseRegistration;
  std::vector<std::string> registers;
  std::vector<std::string> failingRegisters;
  std::vector<std::string> absentModules;
  std::vector<std::string> moduleExports;
  std::vector<std::string> initResults;
  std::vector<std::string> failStart;
  bool requireDeinit = false;
  bool noRequireDeinit = false;
  std::vector<std::string> namesInUse;
  bool hndBeforeInit = false;
  std::string socket;                // insert
  std::vector<std::string> entries;  // insert
  std::vector<std::string> faults;
};

// A repeatable option that takes one value per occurrence, so that it never swallows the registry
// files that follow it.
CLI::Option* Repeated(CLI::App& command, const std::string& name, const std::string& type,
                      std::vector<std::string>& into, const std::string& help);

// -D NAME[=text], repeatable: a NAME that is empty or holds a blank is refused, since no line
// could name it.
CLI::Option* DefineOption(CLI::App& command, std::vector<std::string>& into,
                          const std::string& help);

// The option refuses an empty value, saying what it expected ("a file name", "a key path"). Call
// it after the option's type name is set: the check is described by that name.
CLI::Option* NotEmpty(CLI::Option* option, const std::string& expected);

// init and enum: the registry files and the key option (--active-key, --key).
void FileAndKeyOptions(CLI::App& command, Knobs& knobs, const std::string& keyOption,
                       const std::string& keyHelp);

void KnobOptions(CLI::App& command, Knobs& knobs);

// The knobs given, over what out already holds: flags switch on, values replace (a register by
// its offset, a library by its name), lists grow. Throws CLI::ValidationError for a bad value.
void ApplyKnobs(const Knobs& knobs, Scenario& out);

// init and enum: the scenario the knobs alone describe.
Scenario FromKnobs(const Knobs& knobs, Mode mode);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_KNOB_OPTIONS_H
