// Error text in the form every tool of the project prints: "file:line: message".
#include <string>

#include "sim/input/regfile/regfile.h"

namespace regfile {

std::string Error::Text() const {
  if (where.line <= 0) return where.file.str() + ": " + message;
  return where.file.str() + ":" + std::to_string(where.line) + ": " + message;
}

}  // namespace regfile
