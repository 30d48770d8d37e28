// Map: the outcome sentence (and, for a null result, the first step that failed), the teardown,
// the faults and the resources; the loader and the probe have views of their own.
#include "sim/findings/analyse.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vocabulary.h"
#include "sim/findings/loader_view.h"
#include "sim/findings/call_fields.h"
#include "platform/host/host_os.h"
#include "sim/findings/probe_view.h"
#include "sim/findings/unmatched_knobs.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

using hostos::Call;

bool FromRoot(const Call& call) { return IsLocalMachineRoot("parent", call.Number("parent")); }

// Why the loader gave no list: the first of its steps that the log shows failing.
std::string LoaderFailure(CallSpan span) {
  for (std::size_t i = span.from; i < span.to; ++i) {
    const Call& call = span[i];
    if (call.op == "RegOpenKeyEx" && FromRoot(call) && call.result != 0) {
      return "the key " + call.Text("name") + " could not be opened (" + Status(call) + ")";
    }
    if (call.op == "QueryKeyInfo" && call.result != 0) {
      return "the subkeys of the key could not be counted (QueryKeyInfo " + Status(call) + ")";
    }
    if (call.op == "QueryKeyInfo") {
      for (std::size_t j = i + 1; j < span.to; ++j) {
        if (span[j].op == "AllocBlock" && span[j].result == 0) {
          return "the list of " + std::to_string(call.Number("subkeys")) +
                 " slots could not be allocated (AllocBlock of " +
                 std::to_string(span[j].Number("size")) + " bytes" +
                 (span[j].injected ? ", injected" : "") + ")";
        }
        if (span[j].op == "AllocBlock") break;
      }
    }
  }
  return "the log shows no failing step";
}

std::string InitFailure(CallSpan span, const std::string& activeKey) {
  std::size_t i = span.from;
  for (; i < span.to; ++i) {
    const Call& call = span[i];
    if (call.op == "RegOpenKeyEx" && FromRoot(call)) {
      if (call.result != 0) {
        return "the active key " + activeKey + " could not be opened (" + Status(call) + ")";
      }
      break;
    }
  }
  for (++i; i < span.to; ++i) {
    const Call& call = span[i];
    if (call.op != "RegQueryValueEx" || !SameName(call.Text("name"), "Key")) continue;
    if (call.result == kErrorFileNotFound && !call.injected) return "the active key has no \"Key\"";
    if (call.result == kErrorMoreData && !call.injected) {
      return "\"Key\" is longer than " + std::to_string(call.Number("size")) + " bytes";
    }
    if (call.result != 0) return "\"Key\" could not be read (" + Status(call) + ")";
    break;
  }
  // The loader runs after the probe; its failure is what is left.
  std::size_t loaderFrom = i;
  for (std::size_t j = i; j < span.to; ++j) {
    if (span[j].op == "TraceClose") loaderFrom = j + 1;
  }
  if (loaderFrom == i) {
    bool probed = false;
    for (std::size_t j = i; j < span.to; ++j) probed = probed || span[j].op == "TraceOpen";
    if (!probed) return "\"Key\" was read but not used (it has no terminating NUL within its room)";
  }
  return LoaderFailure({span.calls, loaderFrom, span.to});
}

// "Modem 0x1001, Fax 0 (no device), ...": the child each filled slot belongs to and what it
// holds; "" when the loader's walk does not account for every slot.
std::string SlotList(const std::vector<std::uint64_t>& slots, const LoaderView& loader) {
  if (slots.empty() || loader.activations != slots.size()) return "";
  std::string text;
  for (std::size_t i = 0; i < slots.size() && i < kSlotsNamed; ++i) {
    text += (i == 0 ? "" : ", ") + loader.slotChildren[i] + " " +
            (slots[i] == 0 ? std::string("0 (no device)") : HexNumber(slots[i]));
  }
  if (slots.size() > kSlotsNamed) {
    text += " and " + std::to_string(slots.size() - kSlotsNamed) + " more";
  }
  return text;
}

std::string Outcome(const Scenario& scenario, const RunRecord& run, const ParentView& parent,
                    CallSpan span, const LoaderView& loader) {
  const bool init = scenario.mode != Mode::Enum;
  const std::string fn = init ? "Init" : "Enum";
  if (scenario.mode == Mode::Insert && !parent.initCalled) {
    return "The card's driver did not start: " + parent.reason + ".";
  }
  if (!run.result) {
    const std::string activeKey = scenario.mode == Mode::Insert ? run.activeKey : scenario.key;
    return fn + " returned null: " + (init ? InitFailure(span, activeKey) : LoaderFailure(span)) +
           ".";
  }
  const auto zeros =
      static_cast<std::size_t>(std::count(run.result->slots.begin(), run.result->slots.end(), 0));
  std::string text = fn + " returned " +
                     (init ? "a device context" : "a list") + " with " +
                     Plural(run.result->count, "slot", "slots") + " filled";
  const std::string named = SlotList(run.result->slots, loader);
  if (!named.empty()) return text + ": " + named + ".";
  if (zeros != 0) text += " (" + Plural(zeros, "holds", "hold") + " 0: no device)";
  return text + ".";
}

// The op's name compared as a view: its size first, the bytes in line (a comparison with a
// literal costs a call into the library, for each of the thousands of kept calls).
bool IsOp(const Call& call, std::string_view op) { return std::string_view(call.op) == op; }

TeardownView Teardown(const RunRecord& run, const LoaderView& loader, const DeviceCalls& devices) {
  TeardownView view;
  view.called = run.deinitResult.has_value();
  view.result = run.deinitResult.value_or(0);
  // The key each handle started, by handle. The device manager gives handles in rising order as
  // it starts devices, and records its starts in that order; sorted here all the same, should a
  // record ever come out of turn.
  using Started = std::pair<std::uint64_t, const std::string*>;
  std::vector<Started> keys;
  keys.reserve(hostos::Starts().size());
  for (const hostos::StartRecord& start : hostos::Starts()) {
    if (start.handle != 0) keys.emplace_back(start.handle, &start.key);
  }
  const auto byHandle = [](const Started& a, const Started& b) { return a.first < b.first; };
  if (!std::is_sorted(keys.begin(), keys.end(), byHandle)) {
    std::stable_sort(keys.begin(), keys.end(), byHandle);
  }
  using Op = DeviceCalls::Op;
  const std::deque<DeviceCalls::Call>& all = devices.All();
  const auto from = std::partition_point(all.begin(), all.end(), [&](const DeviceCalls::Call& call) {
    return call.index < run.teardownAt;
  });
  view.stops.reserve(static_cast<std::size_t>(
      std::count_if(from, all.end(), [](const DeviceCalls::Call& call) { return call.op == Op::kStop; })));
  regfile::SharedText entry;  // the deinit entry named last
  // A device stops in the reverse order of its start, as a rule, or in that order: its start is
  // then next to the one found before, without a search of all of them.
  std::size_t near = keys.size();
  const auto lastWith = [&](std::uint64_t handle) -> const std::string* {
    for (const std::size_t at : {near - 1, near + 1}) {
      if (at < keys.size() && keys[at].first == handle &&
          (at + 1 == keys.size() || keys[at + 1].first != handle)) {
        near = at;
        return keys[at].second;
      }
    }
    // The last of equal handles, as a map filled in start order would give.
    const auto after = std::upper_bound(keys.begin(), keys.end(), Started{handle, nullptr},
                                        byHandle);
    if (after == keys.begin() || (after - 1)->first != handle) return nullptr;
    near = static_cast<std::size_t>(after - keys.begin()) - 1;
    return (after - 1)->second;
  };
  for (auto at = from; at != all.end(); ++at) {
    const DeviceCalls::Call& call = *at;
    if (call.op == Op::kDeinit && !view.stops.empty()) {
      const std::string_view named = devices.Text(call, 1);
      if (entry.view() != named) entry = regfile::SharedText(named);
      view.stops.back().deinit = entry;
    }
    if (call.op != Op::kStop) continue;
    const std::uint64_t handle = call.number;
    view.stops.push_back({handle, lastWith(handle), {}});
  }
  for (const Child& child : loader.children) {
    if (!child.library || hostos::Module(child.Module()).refCount == 0) continue;
    if (std::find(view.stillLoaded.begin(), view.stillLoaded.end(), child.Module()) ==
        view.stillLoaded.end()) {
      view.stillLoaded.push_back(child.Module());
    }
  }
  view.clientsRegistered = hostos::RegisteredClients().size();
  return view;
}

std::string LastName(const std::string& key) {
  const std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

std::vector<Param> Params(const std::vector<hostos::ParamCopy>& copies) {
  std::vector<Param> out;
  for (const hostos::ParamCopy& copy : copies) out.push_back({copy.name, copy.type, copy.size, copy.data});
  return out;
}

// The card's own start, as the device manager recorded it.
ParentView Parent(const RunRecord& run) {
  ParentView view;
  if (!run.cardStart) return view;
  const hostos::StartRecord& start = hostos::Starts()[*run.cardStart];
  view.tried = true;
  view.started = start.handle != 0;
  view.initCalled = start.initResult.has_value();
  view.name = LastName(start.key);
  view.key = start.key;
  view.handle = start.handle;
  view.module = start.dll;
  view.entry = start.initEntry;
  view.via = start.via;
  view.initResult = run.contextShown;
  view.activeKey = start.activeKey;
  view.activeValues = Params(start.activeValues);
  view.deviceName = start.deviceName;
  if (const std::optional<Why> why = StartReason(start)) {
    view.code = why->code;
    view.reason = why->text;
    view.cause = why->cause;
  }
  view.stopped = start.stopped;
  if (start.stopped && start.deinitResult) view.deinit = start.deinitEntry;
  return view;
}

// Every library a load named, in the order the loads came: the driver's loads and the device
// manager's own, inside a start.
LibrariesView Libraries(const KeptCalls& calls, const DeviceCalls& devices) {
  LibrariesView view;
  view.imageGiven = hostos::ImageGiven();
  // The device manager records its starts in the order of their calls, as the calls are kept:
  // one pass over both finds each start's record (the last of a call's, as a map would keep).
  const hostos::StartList& starts = hostos::Starts();
  std::size_t next = 0;
  const auto recordOf = [&](std::size_t call) -> const hostos::StartRecord* {
    while (next < starts.size() && starts[next].call < call) ++next;
    const hostos::StartRecord* found = nullptr;
    for (; next < starts.size() && starts[next].call == call; ++next) found = &starts[next];
    return found;
  };
  // Starts name one library again and again: the one taken last is taken again at once.
  std::string last;
  bool taken = false;
  const auto take = [&](const std::string& name) {
    if (taken && last == name) return;
    taken = true;
    last = name;
    if (SameName(name, "pcmcia.dll")) return;
    const hostos::ModuleAbsence why = hostos::WhyNotLoaded(name);
    std::vector<std::string>* into = why == hostos::ModuleAbsence::kLoads        ? &view.found
                                     : why == hostos::ModuleAbsence::kNotInImage ? &view.notInImage
                                                                                 : nullptr;
    if (into == nullptr) return;
    for (const std::string& known : *into) {
      if (SameName(known, name)) return;
    }
    into->push_back(name);
  };
  // The loads among the kept calls and the starts among the device manager's, in log order.
  const std::deque<DeviceCalls::Call>& brief = devices.All();
  std::size_t device = 0;
  // Taking a name again changes nothing: a start's library held by the record store as the one
  // before it was is not looked at again.
  const std::string* lastShared = nullptr;
  const auto startsBefore = [&](std::size_t index) {
    for (; device < brief.size() && brief[device].index < index; ++device) {
      if (!devices.IsStart(brief[device])) continue;
      const hostos::StartRecord* found = recordOf(brief[device].index);
      if (found == nullptr || found->via.empty() || &found->dll.str() == lastShared) continue;
      lastShared = &found->dll.str();
      take(found->dll);
    }
  };
  for (const KeptCall& kept : calls) {
    const hostos::Call& call = kept.call;
    if ((IsOp(call, "LoadModule") || IsOp(call, "LoadDriverModule")) && !call.injected) {
      startsBefore(kept.index);
      take(call.Text("name"));
    }
  }
  startsBefore(static_cast<std::size_t>(-1));
  return view;
}

}  // namespace

RunObserver::RunObserver(const Scenario& scenario, bool keepLog)
    : scenario_(scenario), keepLog_(keepLog) {}
RunObserver::~RunObserver() = default;

void RunObserver::ExportBegins(std::size_t at) {
  exportAt_ = at;
  loader_ = std::make_unique<LoaderWatch>(at);
}

void RunObserver::TeardownBegins(std::size_t at) { teardownAt_ = at; }

// In line in the log's listener, which every call of the run goes through.
[[gnu::always_inline]] inline void RunObserver::Take(const hostos::CallRef& call) {
  const bool inExport = loader_ != nullptr && call.Index() >= exportAt_ && call.Index() < teardownAt_;
  if (inExport && loader_->Consumes(call)) return;
  Keep(call, inExport);
}

// Out of Take's line: most calls of a long run are the loader's visits, read and not kept.
void RunObserver::Keep(const hostos::CallRef& call, bool inExport) {
  if (devices_.Take(call)) {
    const DeviceCalls::Call& kept = devices_.All().back();
    if (inExport && devices_.IsStart(kept)) loader_->DeviceStarted(kept.index);
    return;
  }
  kept_.push_back({call.Index(), call.Build()});
  if (inExport) loader_->Kept(kept_);
}

Findings RunObserver::Finish(const RunRecord& run) {
  Findings findings;
  const CallSpan span = Between(kept_, run.exportAt, run.teardownAt);
  findings.parent = Parent(run);
  if (loader_) findings.loader = loader_->Finish();
  findings.outcome = Outcome(scenario_, run, findings.parent, span, findings.loader);
  if (scenario_.mode == Mode::Init) findings.probe = AnalyseProbe(span, scenario_.key);
  if (scenario_.mode == Mode::Insert && findings.parent.initCalled) {
    findings.probe = AnalyseProbe(span, run.activeKey);
  }
  findings.teardown = Teardown(run, findings.loader, devices_);
  for (const FaultSetup& fault : scenario_.faults) {
    findings.faults.push_back(
        {fault.op, fault.at, fault.result, hostos::CallCount(fault.op) >= fault.at});
  }
  const hostos::HeapStats heap = hostos::Heap();
  findings.liveBlocks = heap.liveBlocks;
  findings.liveBytes = heap.liveBytes;
  findings.allocations = heap.allocations;
  findings.failedAllocations = heap.failedAllocations;
  findings.openKeys = hostos::OpenKeyCount();
  findings.virtualMs = hostos::VirtualMs();
  findings.libraries = Libraries(kept_, devices_);
  findings.knobWarnings = KnobWarnings(scenario_, findings);
  findings.calls = std::move(kept_);
  findings.deviceCalls = std::move(devices_);
  findings.starts = hostos::SharedStarts();
  if (keepLog_) findings.log = hostos::TakeCalls();
  return findings;
}

Findings Analyse(const Scenario& scenario, const RunRecord& run) {
  RunObserver observer(scenario, true);
  observer.ExportBegins(run.exportAt);
  observer.TeardownBegins(run.teardownAt);
  const std::size_t calls = hostos::Calls().size();
  for (std::size_t i = 0; i < calls; ++i) observer.Take(hostos::LoggedCall(i));
  return observer.Finish(run);
}

ObservedRun RunObserved(const Scenario& scenario, const DriverLibrary& driver, bool keepCalls) {
  RunObserver observer(scenario, keepCalls);
  hostos::SetCallListener([&observer](const hostos::CallRef& call) { observer.Take(call); });
  hostos::KeepCalls(keepCalls);
  ObservedRun observed;
  observed.run = CallDriver(scenario, driver, &observer);
  hostos::SetCallListener(nullptr);
  observed.findings = observer.Finish(observed.run);
  return observed;
}

}  // namespace sim
