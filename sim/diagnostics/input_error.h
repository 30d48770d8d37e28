// Bad input (a scenario or registry file, or a command line's value): the text is what the user
// reads, in the form compilers use ("file:line[:col]: error: what was expected", then the source
// line). Thrown while reading input, before anything runs.
#ifndef VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H
#define VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "file:line[:col]: error: message", the line of `file` with a caret under `column` (when it is
// not 0), and a fix-it hint when there is one; no line break at the end.
InputError InputErrorAt(const std::string& file, std::uint64_t line, const std::string& message,
                        std::uint64_t column = 0, const std::string& hint = {});

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H
