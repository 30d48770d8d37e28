// The variables a board's build batch file sets, read as the build's command shell would run
// its plain lines: "set NAME=value" (also "set "NAME=value"", and "set NAME=" to remove it), with
// %NAME% replaced by what is set so far; "if [/i] [not] "A"=="B" ...", "if [not] defined NAME
// ..." and "if [not] exist PATH ..." guarding a set or a block in parentheses, with "else". Other
// lines (echo, goto, labels, calls) are passed over: the settings are what matters here.
#ifndef VEXAMF_SIM_INPUT_BUILD_BATCH_H
#define VEXAMF_SIM_INPUT_BUILD_BATCH_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

using Variables = std::vector<std::pair<std::string, std::string>>;  // in the order first set

// Runs the batch file's text over `variables` (names without regard to case), changing them.
void RunBuildBatch(std::string_view text, Variables& variables);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_BUILD_BATCH_H
