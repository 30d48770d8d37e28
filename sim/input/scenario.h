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

// init: Init called with an active key the scenario names (a bench); enum: Enum on a key;
// insert: the card put in a socket, and the platform starting its driver from the card's key.
enum class Mode { Init, Enum, Insert };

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

// A value the PC Card bus hands the card's driver beside "Sckt" (insert mode), as its platform
// would put it into the active key: a TOML string is an sz, an integer a dword, an array of
// strings a multi_sz.
struct InsertEntry {
  std::string name;
  std::uint32_t type = 0;  // 1 sz, 4 dword, 7 multi_sz
  std::vector<std::uint8_t> data;
  int line = 0;  // in the scenario file; 0 when not from one
};

// What the scenario expects of the run ([expect]); --strict holds the run to it. Each carries the
// scenario file's line it was written on.
struct ExpectedNotStarted {
  std::string name;  // the subkey
  std::string code;  // its reason code ("flags_not_loaded")
  int line = 0;
};
struct ExpectedDeviceName {
  std::string name;    // the subkey, or the card key's own name for the parent
  std::string device;  // "COM5:"
  int line = 0;
};
struct Expectations {
  std::optional<std::vector<std::string>> started;  // these children, in this start order
  int startedLine = 0;
  std::vector<ExpectedNotStarted> notStarted;
  std::vector<ExpectedDeviceName> deviceNames;
  std::vector<std::string> warnings;  // names of warnings the image is known to give
  bool Any() const { return started || !notStarted.empty() || !deviceNames.empty(); }
};

struct Scenario {
  std::vector<std::string> registry;  // paths as they are opened (already made relative to cwd)
  std::vector<std::string> image;     // the image's .bib files, likewise; none: not checked
  // The names those files list, once read (ParseImageFiles); none: every library is assumed in
  // the image.
  std::optional<std::vector<std::string>> imageModules;
  std::set<std::string> defines;
  Mode mode = Mode::Init;
  std::string key;  // the active key (init), the key walked (enum), the card's device key (insert)
  // insert: the socket and function the card sits in, handed as "Sckt", and the other entries
  std::uint8_t socket = 0;
  std::uint8_t function = 0;
  std::vector<InsertEntry> insertEntries;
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
  bool requireDeinit = true;                   // a start also needs the deinit entry
  std::vector<std::string> namesInUse;         // device names the board already uses ("COM1:")
  bool hndBeforeInit = false;  // "Hnd" written before the init entry runs (later platforms)
  std::vector<FaultSetup> faults;

  Expectations expect;

  bool fromFile = false;                  // the knobs came from a scenario file
  std::string file;                       // that file, as given
  // The line of each key in it, by its dotted path as knob warnings name it ("devices.fail_start",
  // "modules.\"x.dll\".present").
  std::map<std::string, int> keyLines;
  std::vector<KnobWarning> knobWarnings;  // found while the knobs were read (repeats)
};

inline const char* ModeName(Mode mode) {
  return mode == Mode::Init ? "init" : mode == Mode::Enum ? "enum" : "insert";
}

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_SCENARIO_H
