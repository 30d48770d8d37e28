// One run: the emulated OS set up from the scenario, then the driver called through its exports
// as the device manager (init) or another caller (enum) would. What the run saw stays in the
// emulated OS (call log, starts, heap) until the next hostos::Reset.
#ifndef VEXAMF_SIM_RUN_RUN_H
#define VEXAMF_SIM_RUN_RUN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/run/driver_library.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario.h"

namespace sim {

struct ReturnedList {
  std::uint32_t count = 0;
  std::vector<std::uint64_t> slots;  // the first count slots, as the driver filled them
};

struct RunRecord {
  Mode mode = Mode::Init;
  std::string key;
  std::optional<std::size_t> attachAt;        // call index at which the entry routine was called
  std::size_t exportAt = 0;                   // call index at which Init or Enum was called
  std::size_t teardownAt = 0;                 // call index at which Deinit was called (or would be)
  std::optional<ReturnedList> result;         // null when Init/Enum returned null
  std::optional<std::uint64_t> deinitResult;  // when Deinit was called
  bool deactivateGiven = true;  // the list holds a deactivate operation (Enum may get none)
  // insert: the card's start, as Starts() holds it (its position there), and the context its
  // init returned as the log shows it
  std::optional<std::size_t> cardStart;
  std::uint8_t socket = 0, function = 0;
  std::string activeKey;        // the active key Init was handed ("" when it was not called)
  std::uint64_t contextShown = 0;
};

// The driver library's name on the device: what the card key's "Dll" names.
inline constexpr char kDriverModuleName[] = "vexamf.dll";

// Told where the run's parts begin as the run reaches them, for findings gathered as it goes.
class RunMarks {
 public:
  virtual ~RunMarks() = default;
  virtual void ExportBegins(std::size_t at) = 0;    // the call index of Init or Enum
  virtual void TeardownBegins(std::size_t at) = 0;  // the first call index after it returned
};

// Resets the emulated OS and builds the scenario's world in it.
void SetUpWorld(const Scenario& scenario, const ImportedRegistry& registry);

// Calls the driver. Throws std::runtime_error when the library lacks an export the mode needs.
RunRecord CallDriver(const Scenario& scenario, const DriverLibrary& driver,
                     RunMarks* marks = nullptr);

}  // namespace sim

#endif  // VEXAMF_SIM_RUN_RUN_H
