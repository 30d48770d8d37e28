// A sweep: the scenario run as given, then once for each failure point that run reached, all in
// this process with the emulated OS reset between runs. The runs are grouped by outcome (the
// export's result, the children started with the parameters each received, the probe's result),
// and every run that left something behind is named.
#ifndef VEXAMF_SIM_RUN_SWEEP_H
#define VEXAMF_SIM_RUN_SWEEP_H

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/driver_library.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario.h"
#include "sim/run/failure_points.h"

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

struct OutcomeGroup {
  // {"returned": "context"|"list"|"null", "slots": n, "children": [...], "probe": {...}|null}
  nlohmann::ordered_json outcome;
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

// ops: the operations to fail (every faultable one when empty). The wait of the probe never
// really sleeps in a sweep. With deinit = false, a run's list and devices are measured against
// the scenario's own run, which leaves them by design.
SweepResult Sweep(const Scenario& scenario, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const std::vector<std::string>& ops);

}  // namespace sim

#endif  // VEXAMF_SIM_RUN_SWEEP_H
