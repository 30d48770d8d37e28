// The knobs of a scenario that the run never reached: a device key no start named, a library no
// load named, a register offset the probe never read, a fault whose call never came. Read off
// what the run did, after it.
#ifndef VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H
#define VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H

#include <string>
#include <vector>

#include "sim/findings/findings.h"
#include "sim/input/scenario.h"

namespace sim {

// The repeats found while reading the knobs, then every knob that matched nothing, in the order
// of the scenario's keys.
std::vector<KnobWarning> KnobWarnings(const Scenario& scenario, const Findings& findings);

// A knob given twice: the warning when the values differ (the last one counts), else nothing.
void NoteRepeat(std::vector<KnobWarning>& out, const std::string& knob, const std::string& key,
                const std::string& before, const std::string& after);

// "warning: --fail-start Drivers\X: no device was started from this key".
std::string KnobWarningText(const KnobWarning& warning);

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H
