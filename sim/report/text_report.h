// The text report, what a person reads first: the outcome, the children in start order, the
// subkeys that did not start and why, the probe, the teardown. Lines fit 80 columns, long values
// continue on the next line.
#ifndef VEXAMF_SIM_REPORT_TEXT_REPORT_H
#define VEXAMF_SIM_REPORT_TEXT_REPORT_H

#include <ostream>
#include <string>

#include "sim/findings/findings.h"
#include "sim/run/run.h"
#include "sim/text/text_style.h"

namespace sim {

std::string TextReport(const RunRecord& run, const Findings& findings, const TextStyle& style);

// The same bytes written to `out` in pieces as they are made, so that a large report is never
// held whole.
void WriteTextReport(std::ostream& out, const RunRecord& run, const Findings& findings,
                     const TextStyle& style);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_TEXT_REPORT_H
