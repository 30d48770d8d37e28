/*
 * Colour is decided separately for each output stream, and a NO_COLOR that is set but empty
 * disables it too.
 */
#include "sim/text_style.h"

#include <unistd.h>

#include <cstdlib>

namespace sim {

TextStyle TextStyle::ForStdout() {
  return TextStyle(isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr);
}

TextStyle TextStyle::ForStderr() {
  return TextStyle(isatty(STDERR_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr);
}

}  // namespace sim
