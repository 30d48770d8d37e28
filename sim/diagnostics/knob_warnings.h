// The warnings on a scenario's knobs: one given twice with different values, and the text of
// each (those that matched nothing are the findings', unmatched_knobs.h).
#ifndef VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H
#define VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H

#include <string>
#include <vector>

#include "sim/input/scenario.h"

namespace sim {

// A knob given twice: the warning when the values differ (the last one counts), else nothing.
void NoteRepeat(std::vector<KnobWarning>& out, const std::string& knob, const std::string& key,
                const std::string& before, const std::string& after);

// "warning: --fail-start Drivers\X: no device was started from this key".
std::string KnobWarningText(const KnobWarning& warning);

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_KNOB_WARNINGS_H
