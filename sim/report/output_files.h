// What the simulator writes, written so that it cannot lie: a file appears whole or not at all
// and never in place of one of the run's inputs, and standard output and standard error are
// checked to the end, their close included.
#ifndef VEXAMF_SIM_REPORT_OUTPUT_FILES_H
#define VEXAMF_SIM_REPORT_OUTPUT_FILES_H

#include <string>
#include <vector>

namespace sim {

constexpr int kOutputFailedStatus = 6;

// Writes contents into a temporary file beside path and renames it into place. Refuses a path
// that names one of `inputs` (the same file, by any name). Returns "" or what went wrong, with
// the system's reason ("cannot write x.svg: No space left on device", "will not write x.reg: it
// is one of the run's input files").
std::string WriteWholeFile(const std::string& path, const std::string& contents,
                           const std::vector<std::string>& inputs);

// From now on std::cout writes standard output through a buffer that keeps the first error.
void CheckStandardOutput();

// Flushes and closes standard output and standard error. Returns exitCode when both took
// everything, else kOutputFailedStatus (with a message on standard error while it works).
int FinishOutput(int exitCode);

// A write past a file-size limit fails with an error the program reports, instead of ending it
// by a signal.
void ReportFileSizeLimitAsAnError();

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_OUTPUT_FILES_H
