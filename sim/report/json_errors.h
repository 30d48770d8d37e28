// With --json, bad input still gives a JSON document on standard output (beside the diagnostics
// on standard error): every error and warning with its file, line, column, message, hints,
// notes and include chain. sim/report/errors.schema.json is its JSON Schema.
#ifndef VEXAMF_SIM_REPORT_JSON_ERRORS_H
#define VEXAMF_SIM_REPORT_JSON_ERRORS_H

#include <nlohmann/json.hpp>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace sim {

// {"format": N, "errors": [...], "warnings": [...]}.
nlohmann::ordered_json ErrorsJson(const std::vector<regfile::Error>& errors,
                                  const std::vector<regfile::Error>& warnings);

// One diagnostic as the JSON report's warnings and the error document show it.
nlohmann::ordered_json DiagnosticJson(const regfile::Error& diagnostic);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_ERRORS_H
