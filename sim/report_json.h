// The JSON report: the fields tools outside read (mode, key, result, deinit, events, calls, heap,
// open_keys, virtual_ms) exactly as agreed, with "format": 1, plus the findings under names of
// their own. A change to an agreed field needs a new format number.
#ifndef VEXAMF_SIM_REPORT_JSON_H
#define VEXAMF_SIM_REPORT_JSON_H

#include <nlohmann/json.hpp>

#include "sim/findings.h"
#include "sim/run.h"

namespace sim {

// The events of the run in the order they happened (from the call log).
nlohmann::ordered_json Events(const RunRecord& run);

// withCalls: include the whole call log as "calls".
nlohmann::ordered_json JsonReport(const RunRecord& run, const Findings& findings, bool withCalls);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_H
