// The sweep's runs spread over worker processes, one for each processor the program may use.
// Processes, not threads: the emulated OS (its registry, heap, call log, devices) and the loaded
// driver's own state are the process's, one world at a time, so each worker gets its own copy of
// them by fork, the parsed registry and the loaded library included, with nothing to share back
// but each run's result.
#ifndef VEXAMF_SIM_SWEEP_SWEEP_WORKERS_H
#define VEXAMF_SIM_SWEEP_SWEEP_WORKERS_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// The processors this process may run on (at least 1).
std::size_t UsableProcessors();

// Calls run(i) for every i below count, in `workers` processes (in this one when workers <= 1 or
// count < 2), and hands back what each returned, in order of i. done(finished, count) is called
// in this process as results come. A worker that fails ends the program as the worker's run
// would have ended it (out of memory: its status); a crash is reported as an error naming the
// run (std::runtime_error).
std::vector<std::string> RunInWorkers(std::size_t count, std::size_t workers,
                                      const std::function<std::string(std::size_t)>& run,
                                      const std::function<void(std::size_t, std::size_t)>& done,
                                      const std::function<std::string(std::size_t)>& nameOf);

}  // namespace sim

#endif  // VEXAMF_SIM_SWEEP_SWEEP_WORKERS_H
