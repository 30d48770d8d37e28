/*
 * Finds the settings that had no effect on a finished run and explains why. KnobWarnings starts
 * from the warnings already stored in the scenario, then appends those for registers, modules,
 * failing starts and faults. Part of the evidence is in the findings, and part is asked of the
 * host: its start records, module lookups and call counts. It must therefore be called after the
 * run, while the host's records still describe that same run.
 */
#include "sim/findings/unmatched_knobs.h"

#include <algorithm>

#include "platform/host/host_os.h"
#include "sim/findings/call_log_view.h"
#include "sim/text/ascii.h"
#include "sim/text/suggest.h"

namespace sim {
namespace {

// The knob's name as the user gave it: the option, or the scenario file's key.
std::string Knob(const Scenario& scenario, const std::string& option, const std::string& key) {
  return scenario.fromFile ? key : option;
}

std::string Offsets(const std::vector<RegisterRead>& reads) {
  std::string out;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    // Offsets 0, 4 and 8 give "0, 4 and 8", and two offsets are joined by "and" alone. An offset
    // read twice is listed twice.
    out += (i == 0 ? "" : i + 1 == reads.size() ? " and " : ", ") + std::to_string(reads[i].offset);
  }
  return out;
}

bool Started(const std::string& key) {
  for (const hostos::StartRecord& start : hostos::Starts()) {
    if (SameName(start.key, key)) return true;
  }
  return false;
}

void Registers(const Scenario& scenario, const Findings& findings,
               std::vector<KnobWarning>& out) {
  const auto read = [&](std::uint32_t offset) {
    return std::any_of(findings.probe.registers.begin(), findings.probe.registers.end(),
                       [&](const RegisterRead& r) { return r.offset == offset; });
  };
  // One reason serves both loops below. Enum is tested first, so the message names the mode rather
  // than the lack of reads that follows from it.
  const std::string why =
      scenario.mode == Mode::Enum ? "the probe does not run for Enum"
      : findings.probe.registers.empty()
          ? "the probe read no register"
          : "the probe never reads this offset (it read " + Offsets(findings.probe.registers) + ")";
  for (const auto& [offset, value] : scenario.registers) {
    (void)value;
    if (!read(offset)) {
      out.push_back({Knob(scenario, "--register", "card.registers"), std::to_string(offset), why});
    }
  }
  // An offset that is both given a value and set to fail gets two warnings, one for each option.
  for (std::uint32_t offset : scenario.failingRegisters) {
    if (!read(offset)) {
      out.push_back(
          {Knob(scenario, "--fail-register", "card.failing_registers"), std::to_string(offset), why});
    }
  }
}

void Modules(const Scenario& scenario, const Findings& findings, std::vector<KnobWarning>& out) {
  // The libraries the run's loads did name, for a name one typo away from one of them.
  std::vector<std::string> loaded = findings.libraries.found;
  loaded.insert(loaded.end(), findings.libraries.notInImage.begin(),
                findings.libraries.notInImage.end());
  for (const auto& [name, setup] : scenario.modules) {
    // A single lookup is enough for the whole table to count as used, whichever of its settings
    // mattered.
    if (hostos::Module(name).lookups != 0) continue;
    const std::string table = "modules.\"" + name + "\".";
    std::string knob;
    // Joins the settings made for this library, so one warning covers them all, such as
    // "--absent-module, --init-result" for a command-line run.
    const auto add = [&](const std::string& option, const std::string& key) {
      knob += (knob.empty() ? "" : ", ") + Knob(scenario, option, table + key);
    };
    if (!setup.present) add("--absent-module", "present");
    if (setup.exports) add("--module-exports", "exports");
    if (setup.initResult) add("--init-result", "init_result");
    if (knob.empty()) knob = "modules";  // a table of the scenario file that sets nothing
    const std::string closest = Closest(name, loaded);
    out.push_back({knob, name,
                   "no load, by the driver or the device manager, named this library" +
                       (closest.empty() ? std::string() : "; did you mean '" + closest + "'?")});
  }
}

std::string Calls(const std::string& op) {
  const std::uint64_t count = hostos::CallCount(op);
  return std::to_string(count) + (count == 1 ? " call of " : " calls of ") + op;
}

// Operations that do one job two ways, of which a run may call either: a fault put into the one
// it did not call points at the other.
constexpr const char* kSiblings[][2] = {{"StartDevice", "StartDeviceWithParams"},
                                        {"LoadModule", "LoadDriverModule"}};

std::string SiblingHint(const std::string& op, std::uint64_t at) {
  for (const auto& pair : kSiblings) {
    for (int side = 0; side < 2; ++side) {
      const std::string other = pair[1 - side];
      // The sibling is suggested only if it was called often enough for the same fault to fire
      // there. For an unreached LoadModule:3, three calls of LoadDriverModule produce the hint and
      // two do not.
      if (op != pair[side] || hostos::CallCount(other) < at) continue;
      return ", but " + Calls(other) + " (did you mean " + other + ":" + std::to_string(at) + "?)";
    }
  }
  return "";
}

}  // namespace

std::vector<KnobWarning> KnobWarnings(const Scenario& scenario, const Findings& findings) {
  // Works on a copy, so the scenario's own list stays unchanged and its warnings come first.
  std::vector<KnobWarning> out = scenario.knobWarnings;
  Registers(scenario, findings, out);
  Modules(scenario, findings, out);
  for (const std::string& key : scenario.failStart) {
    if (!Started(key)) {
      out.push_back({Knob(scenario, "--fail-start", "devices.fail_start"), key,
                     "no device was started from this key"});
    }
  }
  for (const FaultView& fault : findings.faults) {
    if (fault.fired) continue;
    // The knob's value is rebuilt as operation and call number, such as LoadModule:3.
    out.push_back({Knob(scenario, "--fail", "faults"), fault.op + ":" + std::to_string(fault.at),
                   "never reached: the run made " + Calls(fault.op) +
                       SiblingHint(fault.op, fault.at)});
  }
  return out;
}

}  // namespace sim
