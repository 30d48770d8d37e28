// The start of the run as a picture (--svg FILE), drawn as boot-chart tools draw a system's
// start: time runs left to right; the probe's wait takes its share of the run's virtual time, then
// come the probe's Card Services steps, each pass of the loader as a column with the children it
// started as bars (device or library), and the subkeys that did not start, each with its reason.
// Everything after the wait happens at one instant of virtual time; those columns are labelled with
// it and follow one another in the order they ran.
#ifndef VEXAMF_SIM_REPORT_SVG_TIMELINE_H
#define VEXAMF_SIM_REPORT_SVG_TIMELINE_H

#include <string>

#include "sim/findings/findings.h"
#include "sim/run/run.h"

namespace sim {

// A standalone SVG 1.1 document with its size in pixels as width and height.
std::string SvgTimeline(const RunRecord& run, const Findings& findings);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_SVG_TIMELINE_H
