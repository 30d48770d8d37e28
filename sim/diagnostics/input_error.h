// Bad input (a scenario or registry file, or a command line's value): the text is what the user
// reads, in the form compilers use ("file:line[:col]: error: what was expected", then the source
// line). Thrown while reading input, before anything runs.
#ifndef VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H
#define VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace sim {

// what() is the text stderr shows; errors() and warnings() the same as data, for --json.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& text, std::vector<regfile::Error> errors = {},
                      std::vector<regfile::Error> warnings = {})
      : std::runtime_error(text), errors_(std::move(errors)), warnings_(std::move(warnings)) {}
  const std::vector<regfile::Error>& errors() const { return errors_; }
  const std::vector<regfile::Error>& warnings() const { return warnings_; }

 private:
  std::vector<regfile::Error> errors_;
  std::vector<regfile::Error> warnings_;
};

// "file:line[:col]: error: message", the line of `file` with a caret under `column` (when it is
// not 0), and a fix-it hint when there is one; no line break at the end.
InputError InputErrorAt(const std::string& file, std::uint64_t line, const std::string& message,
                        std::uint64_t column = 0, const std::string& hint = {});

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_INPUT_ERROR_H
