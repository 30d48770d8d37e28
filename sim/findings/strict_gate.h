// What --strict holds a run to: the scenario's [expect] table (these children started, in this
// order; these did not, each for its reason; these device names), and nothing unexpected: no
// warning, no child that did not start without being expected not to, no knob that matched
// nothing, a parent that started. Each cause is one line, "file:line: strict: ...", citing the
// place that explains it: the expectation's line, the key's header, the warning's line.
#ifndef VEXAMF_SIM_FINDINGS_STRICT_GATE_H
#define VEXAMF_SIM_FINDINGS_STRICT_GATE_H

#include <string>
#include <vector>

#include "sim/findings/findings.h"
#include "sim/input/scenario.h"

namespace sim {

// Throws InputError at the scenario file's line of an [expect] entry that names an unknown
// reason code.
void CheckExpectations(const Scenario& scenario);

// Every cause for --strict to fail the run, in the order: the parent, the warnings, the knobs,
// the expectations, the children that did not start unexpectedly. Empty: the run passes.
std::vector<std::string> StrictCauses(const Scenario& scenario, const Findings& findings);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_STRICT_GATE_H
