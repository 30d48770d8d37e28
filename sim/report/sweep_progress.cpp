#include "sim/report/sweep_progress.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

namespace sim {

std::function<void(std::size_t, std::size_t)> SweepProgressOnTerminal() {
  if (isatty(STDERR_FILENO) != 1) return {};
  using Clock = std::chrono::steady_clock;
  // A few times a second at most: a terminal redrawn for every run slows the sweep.
  return [last = Clock::time_point{}](std::size_t finished, std::size_t total) mutable {
    const Clock::time_point now = Clock::now();
    if (finished == total) {
      std::cerr << "\r\033[K" << std::flush;  // the line gone
      return;
    }
    if (now - last < std::chrono::milliseconds(200)) return;
    last = now;
    std::cerr << "\rsweep: " << finished << " of " << total << " failure points run ("
              << finished * 100 / total << " %)" << std::flush;
  };
}

}  // namespace sim
