// --brief: the run in one line per child, for a script or a quick look: the card's driver (insert)
// first, then every child in start order, then every subkey that did not start, each with its
// pass, "Order", kind, and its device name or the reason it did not start.
#ifndef VEXAMF_SIM_REPORT_BRIEF_REPORT_H
#define VEXAMF_SIM_REPORT_BRIEF_REPORT_H

#include <string>

#include "sim/findings/findings.h"
#include "sim/run/run.h"

namespace sim {

std::string BriefReport(const RunRecord& run, const Findings& findings);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_BRIEF_REPORT_H
