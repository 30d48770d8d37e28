#include "sim/text/text_style.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace sim {

namespace {

// $COLUMNS when set, else the terminal's columns, else 80; at least 60, so that the report's
// columns fit.
std::size_t TerminalWidth(int fd) {
  std::size_t columns = 80;
  winsize size{};
  const char* given = std::getenv("COLUMNS");
  if (given != nullptr && std::atoi(given) > 0) {
    columns = static_cast<std::size_t>(std::atoi(given));
  } else if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col != 0) {
    columns = size.ws_col;
  }
  return columns < 60 ? 60 : columns;
}

}  // namespace

TextStyle TextStyle::ForStdout() {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  return TextStyle(terminal && std::getenv("NO_COLOR") == nullptr,
                   terminal ? TerminalWidth(STDOUT_FILENO) : 0);
}

TextStyle TextStyle::ForStderr() {
  return TextStyle(isatty(STDERR_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr);
}

}  // namespace sim
