// The importer's one internal error path: whatever finds bad input throws a Failure, and the
// entry points (parse.cpp) turn it into Result::error. Nothing is thrown past the public API.
#ifndef VEXAMF_SIM_REGFILE_FAILURE_H
#define VEXAMF_SIM_REGFILE_FAILURE_H

#include <string>
#include <utility>

#include "sim/regfile/regfile.h"

namespace regfile {

struct Failure {
  Error error;
};

[[noreturn]] inline void Fail(const std::string& file, int line, std::string message) {
  throw Failure{Error{Location{file, line}, std::move(message)}};
}

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_FAILURE_H
