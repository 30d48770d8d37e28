// A sweep: the scenario run as given, then once for each failure point that run reached, spread
// over worker processes, each resetting its emulated OS between runs. The runs are grouped by outcome (the
// export's result, the children started with the parameters each received, the probe's result),
// and every run that left something behind is named.
#ifndef VEXAMF_SIM_SWEEP_SWEEP_H
#define VEXAMF_SIM_SWEEP_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/driver_library.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario.h"
#include "sim/sweep/failure_points.h"

namespace sim {

// What a run left behind, beyond what the scenario itself leaves (see Sweep).
struct Residue {
  std::size_t blocks = 0;   // live heap blocks
  std::size_t bytes = 0;    // their bytes
  std::size_t keys = 0;     // open registry keys
  std::size_t devices = 0;  // started devices not stopped
  std::size_t clients = 0;  // Card Services clients still registered
  std::size_t cardServicesLoads = 0;  // loads of "pcmcia.dll" not released

  bool Any() const { return blocks || keys || devices || clients || cardServicesLoads; }
};

struct SweptRun {
  std::optional<FailurePoint> point;  // none: the scenario as given
  Residue left;   // counted against the driver
  Residue owed;   // left because the failing call was the very release (not counted)
};

// What groups runs: what the export returned, the children started with the parameters each
// received, and what the probe came to. Two runs with equal outcomes are one group.
// A long value (IsLongValue) is held by its size and digest alone: a run's outcome stays small
// however many parameters carry the value, and so do the groups of a sweep.
struct OutcomeParam {
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;  // a short value's data; empty for a long one
  std::uint32_t size = 0;
  std::string sha256;  // a long value's digest; "" for a short one
  bool operator==(const OutcomeParam& other) const {
    return name == other.name && type == other.type && data == other.data &&
           size == other.size && sha256 == other.sha256;
  }
};

struct OutcomeChild {
  std::string name;
  bool library = false;
  std::string module;  // a library child: its library and entry
  std::string entry;
  std::optional<std::vector<OutcomeParam>> params;  // a device child; none: no parameters
  bool operator==(const OutcomeChild& other) const {
    return name == other.name && library == other.library && module == other.module &&
           entry == other.entry && params == other.params;
  }
};

struct OutcomeRegister {
  std::string label;
  std::uint64_t value = 0;
  bool ok = false;
  bool operator==(const OutcomeRegister& other) const {
    return label == other.label && value == other.value && ok == other.ok;
  }
};

struct ProbeOutcome {
  std::string socket;        // as the probe's findings hold it (hex); "" when not found
  std::string cardServices;  // "not tried", "not loaded", "entry points missing", "bound"
  std::string client;        // "not tried", "registered", "refused"
  std::vector<OutcomeRegister> registers;
  bool operator==(const ProbeOutcome& other) const {
    return socket == other.socket && cardServices == other.cardServices &&
           client == other.client && registers == other.registers;
  }
};

struct SweepOutcome {
  std::string returned;  // "context", "list" or "null"
  std::uint32_t slots = 0;
  std::vector<OutcomeChild> children;
  std::optional<ProbeOutcome> probe;  // none when the probe did not run
  bool operator==(const SweepOutcome& other) const {
    return returned == other.returned && slots == other.slots && children == other.children &&
           probe == other.probe;
  }
};

struct OutcomeGroup {
  SweepOutcome outcome;
  std::vector<std::size_t> runs;  // indexes into SweepResult::runs
};

struct SweepResult {
  std::vector<SweptRun> runs;        // runs[0] is the scenario as given
  std::vector<OutcomeGroup> groups;  // in the order first seen: groups[0] holds runs[0]
  std::vector<std::string> ops;      // the operations swept (those the run reached), in order
  Mode mode = Mode::Init;
  std::string key;
  bool deinit = true;  // the scenario calls Deinit

  bool LeftAnything() const;  // some run has a counted residue
};

// The failure points a sweep takes on by default: a scenario whose run reaches more is refused
// before any of them runs, as its sweep would take hours (each point costs a whole run).
constexpr std::size_t kDefaultMaxPoints = 20000;

struct SweepOptions {
  std::vector<std::string> ops;  // the operations to fail (every faultable one when empty)
  std::size_t maxPoints = kDefaultMaxPoints;
  std::size_t workers = 0;  // processes for the runs; 0: one for each usable processor
  // Called as runs finish (finished, of total), in this process.
  std::function<void(std::size_t, std::size_t)> progress;
};

// The wait of the probe never really sleeps in a sweep. With deinit = false, a run's list and
// devices are measured against the scenario's own run, which leaves them by design. The result
// is the same whatever the number of workers. Throws std::runtime_error for more failure points
// than options.maxPoints, naming both.
SweepResult Sweep(const Scenario& scenario, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const SweepOptions& options);
// ops: the operations to fail (every faultable one when empty); the other options as they are.
SweepResult Sweep(const Scenario& scenario, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const std::vector<std::string>& ops);

}  // namespace sim

#endif  // VEXAMF_SIM_SWEEP_SWEEP_H
