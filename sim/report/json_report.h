// The JSON report: the fields tools outside read (mode, key, result, deinit, events, calls, heap,
// open_keys, virtual_ms) exactly as agreed, with "format": 3, plus the findings under names of
// their own. A change to an agreed field needs a new format number. sim/report/report.schema.json
// describes the whole report.
//
// Format 2 (from format 1): handles and addresses are "0x..." strings (result.slots, the
// CardRegisterClient result, start_device and stop_device handles, handle arguments and results in
// calls); start_device params carry "value", the data decoded; children carry their params and
// their origin; not_started carries a "reason" code and the words in "text"; probe.client is a
// hex string.
//
// Format 3 (from format 2): a parameter whose data is longer than kLongValueBytes carries
// "sha256" in place of "data" and "value", and the report's "values" gives each such value's
// data once under its digest.
#ifndef VEXAMF_SIM_REPORT_JSON_REPORT_H
#define VEXAMF_SIM_REPORT_JSON_REPORT_H

#include <nlohmann/json.hpp>
#include <ostream>

#include "sim/findings/findings.h"
#include "sim/run/run.h"

namespace sim {

inline constexpr int kJsonFormat = 3;

// withCalls: include the whole call log as "calls".
nlohmann::ordered_json JsonReport(const RunRecord& run, const Findings& findings, bool withCalls);
// The same document written to `out` as it is made (indented by two), never held whole: the
// bytes of WriteJson(out, JsonReport(...), 2).
void WriteJsonReport(std::ostream& out, const RunRecord& run, const Findings& findings,
                     bool withCalls);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_REPORT_H
