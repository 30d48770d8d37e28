// What one simulator run sets up: the registry files, the mode and key, and the knobs of the
// emulated world (Card Services, the card, child libraries, device starts, injected faults).
// A scenario file and the init/enum command lines both fill one of these.
#ifndef VEXAMF_SIM_INPUT_SCENARIO_H
#define VEXAMF_SIM_INPUT_SCENARIO_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

enum class Mode { Init, Enum };

// A knob that matched nothing in the run, or one given twice with different values: a warning on
// standard error and in the JSON report.
struct KnobWarning {
  std::string knob;   // as the user gave it: "--fail-start", or "devices.fail_start" in a file
  std::string value;  // the value in question
  std::string text;   // what the run found, or what happened to the repeat
};

struct ModuleSetup {
  bool present = true;
  std::optional<std::vector<std::string>> exports;  // none: every entry asked for is found
  std::optional<std::uint64_t> initResult;          // none: a fresh non-zero context per start
};

struct FaultSetup {
  std::string op;        // a platform operation's name as the call log shows it
  std::uint64_t at = 1;  // its k-th call, from 1
  std::uint64_t result = 0;
};

struct Scenario {
  std::vector<std::string> registry;  // paths as they are opened (already made relative to cwd)
  std::vector<std::string> image;     // the image's .bib files, likewise; none: not checked
  // The names those files list, once read (ParseImageFiles); none: every library is assumed in
  // the image.
  std::optional<std::vector<std::string>> imageModules;
  std::set<std::string> defines;
  Mode mode = Mode::Init;
  std::string key;
  bool deinit = true;
  bool realTime = false;
  bool deactivate = true;  // enum: hand Enum a deactivate operation

  bool cardServicesPresent = true;
  std::vector<std::string> missingExports;
  std::uint32_t refuseRegistration = 0;

  std::map<std::uint32_t, std::uint8_t> registers;  // offset -> value; others read 0
  std::vector<std::uint32_t> failingRegisters;

  std::map<std::string, ModuleSetup> modules;  // by file name as written
  std::vector<std::string> failStart;          // device keys whose start gives 0
  bool requireDeinit = false;                  // a start also needs the deinit entry
  std::vector<FaultSetup> faults;

  bool fromFile = false;                  // the knobs came from a scenario file
  std::vector<KnobWarning> knobWarnings;  // found while the knobs were read (repeats)
};

inline const char* ModeName(Mode mode) { return mode == Mode::Init ? "init" : "enum"; }

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_SCENARIO_H
