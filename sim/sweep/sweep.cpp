// Map: the outcome of one run (what groups runs), the residue it left, then Sweep: the scenario's
// own run, its failure points, one run per point, grouped as they come.
#include "sim/sweep/sweep.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/run/run.h"
#include "sim/sweep/sweep_workers.h"
#include "sim/text/value_digests.h"

namespace sim {
namespace {

// None means the probe did not run at all. A probe that ran but did not get as far as a step
// reports "not tried" for it, so the two cases end up in different groups.
std::optional<ProbeOutcome> ProbeOutcomeOf(const ProbeView& probe) {
  if (!probe.ran) return std::nullopt;
  ProbeOutcome out;
  out.socket = probe.socket;
  out.cardServices = "not tried";
  if (probe.bindTried) {
    // The load is tested first, so "not loaded" wins even when missingExports holds names.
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
  ValueDigests digests;
  for (const Child& child : findings.loader.children) {
    OutcomeChild entry{child.name, child.library, {}, {}, std::nullopt};
    if (child.library) {
      entry.module = child.Module();
      entry.entry = child.Entry();
    } else if (child.Params()) {
      // Made before the loop so that an empty parameter list stays an empty vector, which compares
      // unequal to the none of a child without parameters.
      entry.params.emplace();
      for (const Param& param : *child.Params()) {
        // The bytes of a long value are left out, but its size and digest take part in the
        // comparison, so runs that differ only in such a value still fall into separate groups.
        if (IsLongValue(param.data)) {
          entry.params->push_back({param.name, param.type, {}, param.size, digests.Of(param.data)});
        } else {
          entry.params->push_back({param.name, param.type, *param.data, param.size, {}});
        }
      }
    }
    out.children.push_back(std::move(entry));
  }
  // Enum alone gives "list"; a result in any other mode counts as "context".
  out.returned = !run.result ? "null" : scenario.mode != Mode::Enum ? "context" : "list";
  out.slots = run.result ? run.result->count : 0;
  out.probe = ProbeOutcomeOf(findings.probe);
  return out;
}

// Reads the emulated OS as it stands, so it has to be called after a run and before the next
// SetUpWorld or Reset clears what that run left.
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

// The sizes are unsigned, so a plain subtraction would wrap when a failed run leaves less than the
// reference: 5 against 3 gives 2, 3 against 5 gives 0.
std::size_t Beyond(std::size_t value, std::size_t reference) {
  return value > reference ? value - reference : 0;
}

// What is left beyond the reference, split into what the driver is answerable for and what the
// failing call itself kept: a refused deregistration keeps the client, and nothing can undo that.
// (The other releases, CloseKey, FreeBlock, StopDevice and FreeModule, do their work even when
// made to fail, so whatever stays after them is the driver's.)
void Account(const Residue& now, const Residue& reference, const std::optional<FailurePoint>& point,
             SweptRun& run) {
  // Starts as a full copy because keys, clients and Card Services loads are counted whole: only
  // blocks, bytes and devices have the reference taken off. One open key in both now and reference
  // still leaves keys at 1.
  Residue left = now;
  left.blocks = Beyond(now.blocks, reference.blocks);
  left.bytes = Beyond(now.bytes, reference.bytes);
  left.devices = Beyond(now.devices, reference.devices);
  const std::string op = point ? point->op : std::string();
  Residue owed;
  // owed starts at zero, so the swap moves the whole client count over and leaves 0 in left.
  if (op == "CardDeregisterClient") std::swap(owed.clients, left.clients);
  run.left = left;
  run.owed = owed;
}

}  // namespace

// Looks at left alone; a run with nothing but an owed client does not count.
bool SweepResult::LeftAnything() const {
  return std::any_of(runs.begin(), runs.end(), [](const SweptRun& run) { return run.left.Any(); });
}

namespace {

// A run's outcome and residue as a worker hands them back: numbers and texts, each text after
// its length.
class Encoder {
 public:
  // Writes the eight bytes as they lie in memory, which only a reader with the same byte order can
  // take back.
  void Number(std::uint64_t n) { out_.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void Text(std::string_view text) {
    // The length in front lets a text hold any byte, zeros included, with no terminator: "list"
    // takes 8 + 4 = 12 bytes.
    Number(text.size());
    out_.append(text);
  }
  void Residues(const Residue& r) {
    // Decoder::Residues reads the six counts in this same order; a field added to Residue has to
    // go into both lists.
    for (std::size_t n : {r.blocks, r.bytes, r.keys, r.devices, r.clients, r.cardServicesLoads}) {
      Number(n);
    }
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class Decoder {
 public:
  // Holds a view, not a copy: the text must outlive the decoder.
  explicit Decoder(std::string_view in) : in_(in) {}
  std::uint64_t Number() {
    std::uint64_t n = 0;
    if (in_.size() < sizeof n) throw std::runtime_error("sweep: a worker's result is cut short");
    std::memcpy(&n, in_.data(), sizeof n);
    in_.remove_prefix(sizeof n);
    return n;
  }
  // A size or count: the worker is this program forked, so its sizes are this machine's.
  std::size_t Size() { return static_cast<std::size_t>(Number()); }
  std::string Text() {
    const std::size_t size = Size();
    // Checked before substr, which would otherwise hand back a shorter text without complaint.
    if (in_.size() < size) throw std::runtime_error("sweep: a worker's result is cut short");
    std::string text(in_.substr(0, size));
    in_.remove_prefix(size);
    return text;
  }
  Residue Residues() {
    Residue r;
    for (std::size_t* n :
         {&r.blocks, &r.bytes, &r.keys, &r.devices, &r.clients, &r.cardServicesLoads}) {
      *n = Size();
    }
    return r;
  }

 private:
  std::string_view in_;
};

// The fields carry no tags, so Decode must read them in exactly this order. The run's point is not
// written; Sweep puts it back from the position of the text.
std::string Encode(const SweepOutcome& outcome, const SweptRun& run) {
  Encoder e;
  e.Text(outcome.returned);
  e.Number(outcome.slots);
  e.Number(outcome.children.size());
  for (const OutcomeChild& child : outcome.children) {
    e.Text(child.name);
    e.Number(child.library);
    e.Text(child.module);
    e.Text(child.entry);
    // The flag keeps a missing list apart from an empty one: none writes 0 and stops there, an
    // empty list writes 1 and then a count of 0.
    e.Number(child.params.has_value());
    if (!child.params) continue;
    e.Number(child.params->size());
    for (const OutcomeParam& param : *child.params) {
      e.Text(param.name);
      e.Number(param.type);
      e.Text(std::string_view(reinterpret_cast<const char*>(param.data.data()), param.data.size()));
      e.Number(param.size);
      e.Text(param.sha256);
    }
  }
  e.Number(outcome.probe.has_value());
  if (outcome.probe) {
    e.Text(outcome.probe->socket);
    e.Text(outcome.probe->cardServices);
    e.Text(outcome.probe->client);
    e.Number(outcome.probe->registers.size());
    for (const OutcomeRegister& read : outcome.probe->registers) {
      e.Text(read.label);
      e.Number(read.value);
      e.Number(read.ok);
    }
  }
  e.Residues(run.left);
  e.Residues(run.owed);
  return e.Take();
}

// The mirror of Encode: fills left and owed of run and returns the outcome. Input that ends too
// early throws from the decoder.
SweepOutcome Decode(std::string_view text, SweptRun& run) {
  Decoder d(text);
  SweepOutcome outcome;
  outcome.returned = d.Text();
  // Encode widened a 32-bit count to 64 bits, so narrowing it here loses nothing.
  outcome.slots = static_cast<std::uint32_t>(d.Number());
  for (std::uint64_t c = d.Number(); c > 0; --c) {
    OutcomeChild child;
    child.name = d.Text();
    child.library = d.Number() != 0;
    child.module = d.Text();
    child.entry = d.Text();
    if (d.Number() != 0) {
      child.params.emplace();
      for (std::uint64_t p = d.Number(); p > 0; --p) {
        OutcomeParam param;
        param.name = d.Text();
        param.type = static_cast<std::uint32_t>(d.Number());
        const std::string data = d.Text();
        param.data.assign(data.begin(), data.end());
        param.size = static_cast<std::uint32_t>(d.Number());
        param.sha256 = d.Text();
        child.params->push_back(std::move(param));
      }
    }
    outcome.children.push_back(std::move(child));
  }
  if (d.Number() != 0) {
    ProbeOutcome probe;
    probe.socket = d.Text();
    probe.cardServices = d.Text();
    probe.client = d.Text();
    for (std::uint64_t r = d.Number(); r > 0; --r) {
      OutcomeRegister read;
      read.label = d.Text();
      read.value = d.Number();
      read.ok = d.Number() != 0;
      probe.registers.push_back(std::move(read));
    }
    outcome.probe = std::move(probe);
  }
  run.left = d.Residues();
  run.owed = d.Residues();
  return outcome;
}

std::string PointName(const FailurePoint& point) {
  return "failing " + point.op + " at call " + std::to_string(point.at);
}

}  // namespace

SweepResult Sweep(const Scenario& given, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const std::vector<std::string>& ops) {
  SweepOptions options;
  options.ops = ops;
  return Sweep(given, registry, driver, options);
}

// The scenario's own run is made in this process, since its call counts give the failure points
// and its residue may serve as the reference. The points then run in workers, which hand back
// encoded texts, and the grouping is done here from those texts.
SweepResult Sweep(const Scenario& given, const ImportedRegistry& registry,
                  const DriverLibrary& driver, const SweepOptions& options) {
  Scenario scenario = given;
  scenario.realTime = false;
  SweepResult result;
  result.mode = scenario.mode;
  result.key = scenario.key;
  result.deinit = scenario.deinit;

  // The outcome of one run (the scenario's own when point is none) and what it left.
  const auto runOnce = [&](const std::optional<FailurePoint>& point, const Residue& reference,
                           SweptRun& run) {
    Scenario faulted = scenario;
    // Added after the faults the scenario already has, which stay in force in every run of the
    // sweep.
    if (point) faulted.faults.push_back({point->op, point->at, point->result});
    SetUpWorld(faulted, registry);
    // The findings are read as the calls come; the log need not keep them.
    const ObservedRun observed = RunObserved(faulted, driver, false);
    run.point = point;
    // Measured before returning, while the world of this run still stands; the next call of
    // runOnce resets it.
    Account(Measure(), reference, point, run);
    return OutcomeOf(faulted, observed.run, observed.findings);
  };
  const auto group = [&](SweepOutcome outcome, SweptRun run) {
    auto found = std::find_if(result.groups.begin(), result.groups.end(),
                              [&outcome](const OutcomeGroup& g) { return g.outcome == outcome; });
    if (found == result.groups.end()) {
      result.groups.push_back({std::move(outcome), {}});
      // push_back may have moved the groups, so the iterator is taken afresh.
      found = result.groups.end() - 1;
    }
    // The size before the push is the index this run is about to get, so the two pushes must keep
    // this order.
    found->runs.push_back(result.runs.size());
    result.runs.push_back(std::move(run));
  };

  SweptRun own;
  // No reference exists until this run is over, so it is first counted against an empty one and
  // accounted again below.
  SweepOutcome ownOutcome = runOnce(std::nullopt, Residue{}, own);
  // With Deinit called, nothing should remain and the reference is zero. Without it, the blocks,
  // bytes and devices of the own run become the reference, and its own left shows 0 for these
  // three.
  const Residue reference = scenario.deinit ? Residue{} : Measure();
  Account(Measure(), reference, std::nullopt, own);
  group(std::move(ownOutcome), own);
  // Has to come before anything resets the emulated OS, as the points are read from the call
  // counts of the own run.
  const std::vector<FailurePoint> points = ReachedPoints(options.ops);
  // The limit itself is allowed: with 20000, a run reaching 20000 points goes on and one reaching
  // 20001 throws before any worker starts.
  if (points.size() > options.maxPoints) {
    throw std::runtime_error(
        "sweep: the scenario's run reached " + std::to_string(points.size()) +
        " failure points, more than --max-points " + std::to_string(options.maxPoints) +
        " (each is a whole run): name fewer operations with --ops, or raise --max-points");
  }
  for (const FailurePoint& point : points) {
    if (std::find(result.ops.begin(), result.ops.end(), point.op) == result.ops.end()) {
      result.ops.push_back(point.op);
    }
  }
  const std::size_t workers = options.workers != 0 ? options.workers : UsableProcessors();
  const std::vector<std::string> texts = RunInWorkers(
      points.size(), workers,
      [&](std::size_t i) {
        // Runs in a worker process, where changes to result would not reach this one; hence the
        // encoded text as the return value, and no call of group here.
        SweptRun run;
        const SweepOutcome outcome = runOnce(points[i], reference, run);
        return Encode(outcome, run);
      },
      [&](std::size_t finished, std::size_t total) {
        if (options.progress) options.progress(finished, total);
      },
      [&](std::size_t i) { return PointName(points[i]); });
  // Taken in the order of the points, not as workers finish, so groups and indexes do not depend
  // on the number of workers. Point i becomes runs[i + 1], after the own run at 0.
  for (std::size_t i = 0; i < points.size(); ++i) {
    SweptRun run;
    SweepOutcome outcome = Decode(texts[i], run);
    run.point = points[i];
    group(std::move(outcome), std::move(run));
  }
  // Clears the world that the own run left in this process.
  hostos::Reset();
  return result;
}

}  // namespace sim
