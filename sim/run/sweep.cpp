// Map: the outcome of one run as JSON (what groups runs), the residue it left, then Sweep: the
// scenario's own run, its failure points, one run per point, grouped as they come.
#include "sim/run/sweep.h"

#include <algorithm>
#include <map>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/report/json_values.h"
#include "sim/run/run.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

Json ProbeOutcome(const ProbeView& probe) {
  if (!probe.ran) return nullptr;
  std::string cardServices = "not tried";
  if (probe.bindTried) {
    cardServices = !probe.loaded                   ? "not loaded"
                   : !probe.missingExports.empty() ? "entry points missing"
                                                   : "bound";
  }
  std::string client = "not tried";
  if (probe.registrationTried) client = probe.client != 0 ? "registered" : "refused";
  Json registers = Json::array();
  for (const RegisterRead& read : probe.registers) {
    registers.push_back({{"label", read.label}, {"value", read.value}, {"ok", read.ok}});
  }
  return {{"socket", probe.socket.empty() ? Json(nullptr) : Json(probe.socket)},
          {"card_services", cardServices},
          {"client", client},
          {"registers", registers}};
}

Json OutcomeOf(const Scenario& scenario, const RunRecord& run, const Findings& findings) {
  Json children = Json::array();
  for (const Child& child : findings.loader.children) {
    Json entry = {{"name", child.name}, {"kind", child.library ? "library" : "device"}};
    if (child.library) {
      entry["module"] = child.module;
      entry["entry"] = child.entry;
    } else if (!child.params) {
      entry["params"] = nullptr;
    } else {
      Json params = Json::array();
      for (const Param& param : *child.params) {
        params.push_back({{"name", param.name},
                          {"type", param.type},
                          {"data", hostos::Hex(param.data)},
                          {"value", DecodedJson(param.type, param.data)}});
      }
      entry["params"] = std::move(params);
    }
    children.push_back(std::move(entry));
  }
  const char* returned = !run.result ? "null" : scenario.mode == Mode::Init ? "context" : "list";
  return {{"returned", returned},
          {"slots", run.result ? run.result->count : 0},
          {"children", std::move(children)},
          {"probe", ProbeOutcome(findings.probe)}};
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
  std::map<std::string, std::size_t> groupOf;  // outcome as text -> index in groups

  const auto runOnce = [&](const std::optional<FailurePoint>& point) {
    Scenario faulted = scenario;
    if (point) faulted.faults.push_back({point->op, point->at, point->result});
    SetUpWorld(faulted, registry);
    // The findings are read as the calls come; the log need not keep them.
    const ObservedRun observed = RunObserved(faulted, driver, false);
    const RunRecord& record = observed.run;
    const Findings& findings = observed.findings;
    Json outcome = OutcomeOf(faulted, record, findings);
    const std::string key = outcome.dump();
    auto found = groupOf.find(key);
    if (found == groupOf.end()) {
      found = groupOf.emplace(key, result.groups.size()).first;
      result.groups.push_back({std::move(outcome), {}});
    }
    result.groups[found->second].runs.push_back(result.runs.size());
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
