// Bad input (a scenario or registry file, or a command line's value): the text is what the user
// reads, "file:line: what was expected". Thrown while reading input, before anything runs.
#ifndef VEXAMF_SIM_INPUT_ERROR_H
#define VEXAMF_SIM_INPUT_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sim {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "file:line: message".
inline InputError InputErrorAt(const std::string& file, std::uint64_t line,
                               const std::string& message) {
  return InputError(file + ":" + std::to_string(line) + ": " + message);
}

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_ERROR_H
