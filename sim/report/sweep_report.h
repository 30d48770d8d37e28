// The sweep's reports: text for people, JSON ("format": 3, "command": "sweep") for scripts.
#ifndef VEXAMF_SIM_REPORT_SWEEP_REPORT_H
#define VEXAMF_SIM_REPORT_SWEEP_REPORT_H

#include <nlohmann/json.hpp>
#include <string>

#include "sim/sweep/sweep.h"
#include "sim/text/text_style.h"

namespace sim {

std::string SweepTextReport(const SweepResult& sweep, const TextStyle& style);
nlohmann::ordered_json SweepJsonReport(const SweepResult& sweep);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_SWEEP_REPORT_H
