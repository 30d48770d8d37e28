// Map: where a cause is cited (Place), the parent, then each kind of cause in turn. The children
// are compared by name as the registry spells them, without regard to case, as the registry
// compares names.
#include "sim/findings/strict_gate.h"

#include <algorithm>

#include "sim/diagnostics/input_error.h"
#include "sim/findings/call_log_view.h"

namespace sim {
namespace {

// The prefix ends in a blank, so callers append their text directly: "a.reg" and 12 give
// "a.reg:12: strict: ".
std::string Place(std::string_view file, int line) {
  return std::string(file) + ":" + std::to_string(line) + ": strict: ";
}

// The fallback is used as it stands, so it must already hold any line number worth showing.
std::string Place(const std::optional<Origin>& origin, const std::string& fallback) {
  if (!origin) return fallback + ": strict: ";
  return Place(origin->file, origin->line);
}

// A knob's line in the scenario file: its own key's, else the nearest enclosing key's; a knob
// the command line added has none.
std::string KnobPlace(const Scenario& scenario, const KnobWarning& warning) {
  if (!scenario.fromFile) return "vexamf-sim: strict: ";
  // Drops the last dotted part after each miss: card.registers is looked up first, then card. The
  // cut falls at any dot, also one inside a quoted library name, which only costs an extra lookup.
  // The loop ends because the path shrinks each time and becomes empty once no dot is left.
  for (std::string path = warning.knob; !path.empty();) {
    const auto found = scenario.keyLines.find(path);
    if (found != scenario.keyLines.end()) return Place(scenario.file, found->second);
    const std::size_t dot = path.rfind('.');
    path = dot == std::string::npos ? std::string() : path.substr(0, dot);
  }
  return "vexamf-sim: strict: ";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string List(const std::vector<std::string>& names) {
  std::string out = "[";
  // A size of 1 means only the opening bracket has been written, so the first name gets no comma.
  // Two names give ["a", "b"], and an empty list gives [].
  for (const std::string& name : names) out += (out.size() == 1 ? "" : ", ") + Quoted(name);
  return out + "]";
}

// The pointer refers into the findings, so it must not outlive them; null means no started child
// has that name.
const Child* FindChild(const Findings& findings, const std::string& name) {
  for (const Child& child : findings.loader.children) {
    if (SameName(child.name, name)) return &child;
  }
  return nullptr;
}

const NotStarted* FindNotStarted(const Findings& findings, const std::string& name) {
  for (const NotStarted& skipped : findings.loader.notStarted) {
    if (SameName(skipped.name, name)) return &skipped;
  }
  return nullptr;
}

std::string ParentPlace(const Scenario& scenario, const Findings& findings) {
  return Place(findings.parent.origin,
               scenario.fromFile ? scenario.file + ":1" : std::string("vexamf-sim"));
}

void Parent(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  const ParentView& parent = findings.parent;
  // Only a start that was tried and failed is a cause; a parent the run did not try passes.
  if (!parent.tried || parent.started) return;
  out.push_back(ParentPlace(scenario, findings) + "the card's driver did not start (" +
                parent.key + "): " + parent.reason + " [" + ReasonCodeName(parent.code) + "]");
}

void Warnings(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  const std::vector<std::string>& known = scenario.expect.warnings;
  for (const Diagnostic& warning : findings.warnings) {
    // Warning names must match exactly, case included, unlike device names. One listed name
    // excuses every warning that carries it, and a listed name that never occurs is not reported.
    if (std::find(known.begin(), known.end(), warning.name) != known.end()) continue;
    const std::string file = warning.where.file.str();
    // A line of 0 or less means the warning concerns a whole file or no file, so the line number
    // is left out.
    const std::string place = warning.where.line > 0
                                  ? Place(file, warning.where.line)
                                  : (file.empty() ? "vexamf-sim" : file) + ": strict: ";
    out.push_back(place + "warning: " + warning.message + " [-W" + warning.name + "]");
  }
}

void Knobs(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  // The [expect] table cannot excuse these: each knob warning becomes a cause.
  for (const KnobWarning& warning : findings.knobWarnings) {
    out.push_back(KnobPlace(scenario, warning) + warning.knob + " " + warning.value + ": " +
                  warning.text);
  }
}

void Started(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  const Expectations& expect = scenario.expect;
  // A missing list checks nothing, while a list that is present but empty demands that no child
  // started.
  if (!expect.started) return;
  std::vector<std::string> actual;
  for (const Child& child : findings.loader.children) actual.push_back(child.name);
  // The sizes are compared first because this form of std::equal reads as many expected names as
  // there are actual ones and would run past a shorter list. Order counts: A, B does not match B,
  // A.
  const bool same = actual.size() == expect.started->size() &&
                    std::equal(actual.begin(), actual.end(), expect.started->begin(),
                               [](const std::string& a, const std::string& b) { return SameName(a, b); });
  if (same) return;
  out.push_back(Place(scenario.file, expect.startedLine) + "expected started = " +
                List(*expect.started) + " (these, in this order); the run started " + List(actual));
}

void NotStartedAsExpected(const Scenario& scenario, const Findings& findings,
                          std::vector<std::string>& out) {
  for (const ExpectedNotStarted& expected : scenario.expect.notStarted) {
    const std::string place = Place(scenario.file, expected.line);
    const std::string what = "expected " + expected.name + " not to start (" + expected.code + "): ";
    // Three outcomes are told apart: skipped, where the reason code must match too, started after
    // all, or unknown to the run. The skipped list is searched first, so a name found there is not
    // looked up among the started children.
    if (const NotStarted* skipped = FindNotStarted(findings, expected.name)) {
      if (ReasonCodeName(skipped->code) == expected.code) continue;
      out.push_back(place + what + "it did not start for another reason: " + skipped->reason + " [" +
                    ReasonCodeName(skipped->code) + "]");
    } else if (FindChild(findings, expected.name) != nullptr) {
      out.push_back(place + what + "it started");
    } else {
      out.push_back(place + what + "the run has no subkey of that name under " + findings.loader.key);
    }
  }
}

void DeviceNames(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  for (const ExpectedDeviceName& expected : scenario.expect.deviceNames) {
    const std::string place = Place(scenario.file, expected.line);
    const std::string what = "expected " + expected.name + " as " + expected.device + ": ";
    // No value means the device did not start, and an empty string means it started without a
    // device name. The checks below depend on that difference and must test for the missing value
    // before dereferencing.
    std::optional<std::string> actual;
    // The parent is matched before the children. If it was tried and failed, the value stays unset
    // and no child of the same name is considered.
    if (findings.parent.tried && SameName(findings.parent.name, expected.name)) {
      if (findings.parent.started) actual = findings.parent.deviceName;
    } else if (const Child* child = FindChild(findings, expected.name)) {
      actual = child->DeviceName();
    }
    if (!actual) {
      out.push_back(place + what + "it did not start");
    } else if (actual->empty()) {
      out.push_back(place + what + "it has no device name (no \"Prefix\")");
    } else if (!SameName(*actual, expected.device)) {
      out.push_back(place + what + "it got " + *actual);
    }
  }
}

void Unexpected(const Scenario& scenario, const Findings& findings, std::vector<std::string>& out) {
  for (const NotStarted& skipped : findings.loader.notStarted) {
    // Only the name is compared. A child expected to fail with another code has already been
    // reported by NotStartedAsExpected, so it is not listed twice.
    const bool expected =
        std::any_of(scenario.expect.notStarted.begin(), scenario.expect.notStarted.end(),
                    [&](const ExpectedNotStarted& e) { return SameName(e.name, skipped.name); });
    if (expected) continue;
    // A skipped child without a recorded origin is cited by its registry key.
    out.push_back(Place(skipped.origin, skipped.key) + skipped.name + " did not start: " +
                  skipped.reason + " [" + ReasonCodeName(skipped.code) +
                  "]; if that is meant, say so in [expect] not_started");
  }
}

}  // namespace

// Needs only the scenario, not the findings, so a misspelt code can be refused before anything
// runs. It stops at the first bad entry, and codes must match the table exactly, case included.
void CheckExpectations(const Scenario& scenario) {
  for (const ExpectedNotStarted& expected : scenario.expect.notStarted) {
    const bool known = std::any_of(std::begin(kReasonCodes), std::end(kReasonCodes),
                                   [&](const ReasonCodeRow& row) { return expected.code == row.name; });
    if (known) continue;
    std::string codes;
    for (const ReasonCodeRow& row : kReasonCodes) codes += (codes.empty() ? "" : ", ") + std::string(row.name);
    throw InputErrorAt(scenario.file, static_cast<std::uint64_t>(expected.line),
                       "expect.not_started.\"" + expected.name + "\": unknown reason code '" +
                           expected.code + "'; expected one of: " + codes);
  }
}

std::vector<std::string> StrictCauses(const Scenario& scenario, const Findings& findings) {
  // Each check appends to the same list and none stops the others, so one run reports all its
  // causes. The order of the calls is the order of the output.
  std::vector<std::string> out;
  Parent(scenario, findings, out);
  Warnings(scenario, findings, out);
  Knobs(scenario, findings, out);
  Started(scenario, findings, out);
  NotStartedAsExpected(scenario, findings, out);
  DeviceNames(scenario, findings, out);
  Unexpected(scenario, findings, out);  // a fault that never fired is among the knobs
  return out;
}

}  // namespace sim
