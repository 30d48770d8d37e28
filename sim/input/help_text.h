// What `vexamf-sim COMMAND --help` shows beyond each option's line, so that the help is enough to
// use a command: each option with its argument once, then the warning names, the scenario file's
// keys and the exit codes.
#ifndef VEXAMF_SIM_INPUT_HELP_TEXT_H
#define VEXAMF_SIM_INPUT_HELP_TEXT_H

namespace CLI {
class App;
}  // namespace CLI

namespace sim {

// After every command of app is declared, before the parse: their option lines.
void TidyOptions(CLI::App& app);

// Before the help is shown: each command's footer. Only then: every other command line would
// write them for nothing, at about the cost of declaring its command's options.
void AddFooters(CLI::App& app);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_HELP_TEXT_H
