// The ordered loader's walk as the call log shows it: which children started, in which pass, and
// for every subkey that did not start, the observed reason.
#ifndef VEXAMF_SIM_FINDINGS_LOADER_VIEW_H
#define VEXAMF_SIM_FINDINGS_LOADER_VIEW_H

#include <cstddef>
#include <memory>

#include "sim/findings/call_log_view.h"
#include "sim/findings/findings.h"

namespace sim {

// Reads the loader's walk as the calls of Init or Enum come, in log order. The loader's key is the
// one whose subkeys were counted (the first QueryKeyInfo that succeeds). Every visit of a subkey
// (enumerate, open, its value reads, close) is read here as it goes and kept by nobody: a walk
// over many subkeys and orders makes most of a run's calls.
class LoaderWatch {
 public:
  explicit LoaderWatch(std::size_t exportAt);  // the log index at which Init or Enum was called
  ~LoaderWatch();
  LoaderWatch(const LoaderWatch&) = delete;
  LoaderWatch& operator=(const LoaderWatch&) = delete;

  // A call of the span. True when it was part of a visit and is read; false: the caller keeps it
  // (at the back of kept) and hands it to Kept.
  bool Consumes(const hostos::CallRef& call);
  void Kept(const KeptCalls& kept);
  // A start of the device manager's (StartDevice or StartDeviceWithParams) at that log index,
  // which the caller keeps in brief rather than among the kept calls.
  void DeviceStarted(std::size_t index);

  LoaderView Finish();

 private:
  class Walk;
  std::size_t exportAt_;
  LoaderView view_;
  std::unique_ptr<Walk> walk_;
};

// Why a subkey did not start: the code, the words and what made it so.
struct Why {
  ReasonCode code = ReasonCode::NotActivated;
  std::string text;
  Cause cause = Cause::Registry;
};

// Why the device manager gave 0 for a start, as its record shows (none for a device it started).
std::optional<Why> StartReason(const hostos::StartRecord& start);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_LOADER_VIEW_H
