// The knobs of a scenario that the run never reached: a device key no start named, a library no
// load named, a register offset the probe never read, a fault whose call never came. Read off
// what the run did, after it.
#ifndef VEXAMF_SIM_FINDINGS_UNMATCHED_KNOBS_H
#define VEXAMF_SIM_FINDINGS_UNMATCHED_KNOBS_H

#include <vector>

#include "sim/findings/findings.h"
#include "sim/input/scenario.h"

namespace sim {

// The repeats found while reading the knobs, then every knob that matched nothing, in the order
// of the scenario's keys.
std::vector<KnobWarning> KnobWarnings(const Scenario& scenario, const Findings& findings);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_UNMATCHED_KNOBS_H
