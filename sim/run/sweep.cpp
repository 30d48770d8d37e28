// Map: the outcome of one run (what groups runs), the residue it left, then Sweep: the scenario's
// own run, its failure points, one run per point, grouped as they come.
#include "sim/run/sweep.h"

#include <algorithm>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/run/run.h"

namespace sim {
namespace {

std::optional<ProbeOutcome> ProbeOutcomeOf(const ProbeView& probe) {
  if (!probe.ran) return std::nullopt;
  ProbeOutcome out;
  out.socket = probe.socket;
  out.cardServices = "not tried";
  if (probe.bindTried) {
    out.cardServices = !probe.loaded                   ? "not loaded"
                       : !probe.missingExports.empty() ? "entry points missing"
                                                       : "bound";
  }
  out.client = "not tried";
  if (probe.registrationTried) out.client = probe.client != 0 ? "registered" : "refused";
  for (const RegisterRead& read : probe.registers) {
    out.registers.push_back({read.label, read.value, read.ok});
  }
  return out;
}

SweepOutcome OutcomeOf(const Scenario& scenario, const RunRecord& run, const Findings& findings) {
  SweepOutcome out;
  for (const Child& child : findings.loader.children) {
    OutcomeChild entry{child.name, child.library, {}, {}, std::nullopt};
    if (child.library) {
      entry.module = child.module;
      entry.entry = child.entry;
    } else if (child.params) {
      entry.params.emplace();
      for (const Param& param : *child.params) {
        entry.params->push_back({param.name, param.type, param.data});
      }
    }
    out.children.push_back(std::move(entry));
  }
  out.returned = !run.result ? "null" : scenario.mode == Mode::Init ? "context" : "list";
  out.slots = run.result ? run.result->count : 0;
  out.probe = ProbeOutcomeOf(findings.probe);
  return out;
}

Residue Measure() {
  Residue residue;
  const hostos::HeapStats heap = hostos::Heap();
  residue.blocks = heap.liveBlocks;
  residue.bytes = heap.liveBytes;
  residue.keys = hostos::OpenKeyCount();
  residue.devices = hostos::LiveDevices().size();
  residue.clients = hostos::RegisteredClients().size();
  residue.cardServicesLoads = hostos::Module("pcmcia.dll").refCount;
  return residue;
}

std::size_t Beyond(std::size_t value, std::size_t reference) {
  return value > reference ? value - reference : 0;
}

// What is left beyond the reference, split into what the driver is answerable for and what the
// failing call itself kept: a refused deregistration keeps the client, and nothing can undo that.
// (The other releases, CloseKey, FreeBlock, StopDevice and FreeModule, do their work even when
// made to fail, so whatever stays after them is the driver's.)
void Account(const Residue& now, const Residue& reference, const std::optional<FailurePoint>& point,
             SweptRun& run) {
  Residue left = now;
  left.blocks = Beyond(now.blocks, reference.blocks);
  left.bytes = Beyond(now.bytes, reference.bytes);
  left.devices = Beyond(now.devices, reference.devices);
  const std::string op = point ? point->op : std::string();
  Residue owed;
  if (op == "CardDeregisterClient") std::swap(owed.clients, left.clients);
  run.left = left;
  run.owed = owed;
}

}  // namespace

bool SweepResult::LeftAnything() const {
  return std::any_of(runs.begin(), runs.end(), [](const SweptRun& run) { return run.left.Any(); });
}

SweepResult Sweep(const Scenario& given, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const std::vector<std::string>& ops) {
  Scenario scenario = given;
  scenario.realTime = false;
  SweepResult result;
  result.mode = scenario.mode;
  result.key = scenario.key;
  result.deinit = scenario.deinit;

  const auto runOnce = [&](const std::optional<FailurePoint>& point) {
    Scenario faulted = scenario;
    if (point) faulted.faults.push_back({point->op, point->at, point->result});
    SetUpWorld(faulted, registry);
    // The findings are read as the calls come; the log need not keep them.
    const ObservedRun observed = RunObserved(faulted, driver, false);
    const RunRecord& record = observed.run;
    const Findings& findings = observed.findings;
    SweepOutcome outcome = OutcomeOf(faulted, record, findings);
    auto group = std::find_if(result.groups.begin(), result.groups.end(),
                              [&outcome](const OutcomeGroup& g) { return g.outcome == outcome; });
    if (group == result.groups.end()) {
      result.groups.push_back({std::move(outcome), {}});
      group = result.groups.end() - 1;
    }
    group->runs.push_back(result.runs.size());
    SweptRun run;
    run.point = point;
    result.runs.push_back(run);
  };

  runOnce(std::nullopt);
  const Residue own = Measure();
  const Residue reference = scenario.deinit ? Residue{} : own;
  Account(own, reference, std::nullopt, result.runs.back());
  const std::vector<FailurePoint> points = ReachedPoints(ops);
  for (const FailurePoint& point : points) {
    if (std::find(result.ops.begin(), result.ops.end(), point.op) == result.ops.end()) {
      result.ops.push_back(point.op);
    }
  }
  for (const FailurePoint& point : points) {
    runOnce(point);
    Account(Measure(), reference, point, result.runs.back());
  }
  hostos::Reset();
  return result;
}

}  // namespace sim
