// The JSON report: the fields tools outside read (mode, key, result, deinit, events, calls, heap,
// open_keys, virtual_ms) exactly as agreed, with "format": 2, plus the findings under names of
// their own. A change to an agreed field needs a new format number. sim/report/report.schema.json
// describes the whole report.
//
// Format 2 (from format 1): handles and addresses are "0x..." strings (result.slots, the
// CardRegisterClient result, start_device and stop_device handles, handle arguments and results in
// calls); start_device params carry "value", the data decoded; children carry their params and
// their origin; not_started carries a "reason" code and the words in "text"; probe.client is a
// hex string.
#ifndef VEXAMF_SIM_REPORT_JSON_REPORT_H
#define VEXAMF_SIM_REPORT_JSON_REPORT_H

#include <nlohmann/json.hpp>

#include "sim/findings/findings.h"
#include "sim/run/run.h"

namespace sim {

inline constexpr int kJsonFormat = 2;

// The events of the run in the order they happened (from the calls the findings kept).
nlohmann::ordered_json Events(const RunRecord& run, const Findings& findings);

// withCalls: include the whole call log as "calls".
nlohmann::ordered_json JsonReport(const RunRecord& run, const Findings& findings, bool withCalls);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_REPORT_H
