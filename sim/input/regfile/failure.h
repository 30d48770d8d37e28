// The importer's one internal error path: whatever finds bad input throws a Failure, and the
// preprocessor (preprocessor.h) records it as a diagnostic and goes on with the next line.
// Nothing is thrown past the public API.
#ifndef VEXAMF_SIM_INPUT_REGFILE_FAILURE_H
#define VEXAMF_SIM_INPUT_REGFILE_FAILURE_H

#include <string>
#include <utility>

#include "sim/input/regfile/regfile.h"

namespace regfile {

struct Failure {
  Error error;
};

// An error at `where` (a column of 0: the line as a whole), with a fix-it hint when the fix is
// plain.
[[noreturn]] inline void Fail(const Location& where, std::string message, std::string hint = {}) {
  Error error{where, std::move(message)};
  error.hint = std::move(hint);
  throw Failure{std::move(error)};
}

[[noreturn]] inline void Fail(const std::string& file, int line, std::string message) {
  throw Failure{Error{Location{file, line}, std::move(message)}};
}

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_FAILURE_H
