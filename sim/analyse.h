// Works out the findings of a run from the emulated OS's call log and state. Call it after
// CallDriver and before the next hostos::Reset.
#ifndef VEXAMF_SIM_ANALYSE_H
#define VEXAMF_SIM_ANALYSE_H

#include "sim/findings.h"
#include "sim/run.h"
#include "sim/scenario.h"

namespace sim {

Findings Analyse(const Scenario& scenario, const RunRecord& run);

}  // namespace sim

#endif  // VEXAMF_SIM_ANALYSE_H
