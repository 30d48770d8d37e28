// Works out the findings of a run from the calls it made and the emulated OS's state: as the
// calls come (RunObserver, which needs no call log), or afterwards from the log (Analyse).
#ifndef VEXAMF_SIM_FINDINGS_ANALYSE_H
#define VEXAMF_SIM_FINDINGS_ANALYSE_H

#include <cstddef>
#include <memory>

#include "sim/findings/call_log_view.h"
#include "sim/findings/findings.h"
#include "sim/run/run.h"
#include "sim/input/scenario.h"

namespace sim {

class LoaderWatch;

// Takes the run's calls in log order and keeps what the findings need: every call but the
// loader's visits of subkeys, which it reads as they go. Finish after the run, before the next
// hostos::Reset.
class RunObserver : public RunMarks {
 public:
  // keepLog: the findings copy the whole call log too (which the log must keep).
  explicit RunObserver(const Scenario& scenario, bool keepLog = false);
  ~RunObserver() override;
  RunObserver(const RunObserver&) = delete;
  RunObserver& operator=(const RunObserver&) = delete;

  void ExportBegins(std::size_t at) override;
  void TeardownBegins(std::size_t at) override;
  void Take(const hostos::CallRef& call);
  Findings Finish(const RunRecord& run);

 private:
  [[gnu::noinline]] void Keep(const hostos::CallRef& call, bool inExport);

  const Scenario& scenario_;
  bool keepLog_ = false;
  std::size_t exportAt_ = static_cast<std::size_t>(-1);
  std::size_t teardownAt_ = static_cast<std::size_t>(-1);
  std::unique_ptr<LoaderWatch> loader_;
  KeptCalls kept_;
  DeviceCalls devices_;
};

// The findings of the run the call log holds (which must keep its calls), the log with them.
Findings Analyse(const Scenario& scenario, const RunRecord& run);

// Calls the driver (after SetUpWorld) with a RunObserver listening to the log. With keepCalls
// false the log forgets every call once it is read: memory then follows the subkeys, not the calls.
struct ObservedRun {
  RunRecord run;
  Findings findings;
};
ObservedRun RunObserved(const Scenario& scenario, const DriverLibrary& driver, bool keepCalls);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_ANALYSE_H
