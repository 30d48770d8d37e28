// The sweep's progress on standard error while its runs go on, when standard error is a
// terminal: one line rewritten in place, gone before the report. Nothing into a pipe or a file.
#ifndef VEXAMF_SIM_REPORT_SWEEP_PROGRESS_H
#define VEXAMF_SIM_REPORT_SWEEP_PROGRESS_H

#include <cstddef>
#include <functional>

namespace sim {

// Empty when standard error is not a terminal. Called with (finished, total) runs.
std::function<void(std::size_t, std::size_t)> SweepProgressOnTerminal();

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_SWEEP_PROGRESS_H
