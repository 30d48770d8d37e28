/*
 * Spreads numbered runs over forked processes and gathers the results in the parent. A worker
 * takes a fixed share of the indices and sends its results down its own pipe; the parent polls the
 * read ends, puts whole results together and stores them by index. End of file on a pipe is what
 * tells the parent to reap that worker and judge its exit status. A worker's bad ending stops the
 * remaining ones, and is acted on only once they are all reaped.
 */
#include "sim/sweep/sweep_workers.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/run/out_of_memory.h"
#include "sim/text/write_all.h"

namespace sim {

namespace {

// A result travels as its index, its length and its bytes.
struct Header {
  std::size_t index;
  std::size_t size;
};

// Does the runs first, first + stride and so on: of 8 runs with a stride of 3, worker 1 does 1, 4
// and 7. It leaves by _exit, since exit would flush the stdio buffers and run the exit handlers
// copied from the parent.
[[noreturn]] void Work(int fd, std::size_t first, std::size_t count, std::size_t stride,
                       const std::function<std::string(std::size_t)>& run) {
  for (std::size_t i = first; i < count; i += stride) {
    std::string result;
    try {
      result = run(i);
    } catch (const std::exception& error) {
      const std::string text = std::string("vexamf-sim: ") + error.what() + "\n";
      WriteAll(STDERR_FILENO, text.data(), text.size());
      ::_exit(1);
    }
    const Header header{i, result.size()};
    if (!WriteAll(fd, &header, sizeof header) || !WriteAll(fd, result.data(), result.size())) {
      ::_exit(1);
    }
  }
  ::_exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string pending;  // bytes read and not yet a whole result
  std::size_t next = 0;  // the index of the next run it does
};

}  // namespace

std::size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails when the kernel's mask is larger than cpu_set_t, for one; the processors online are
  // counted then.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::vector<std::string> RunInWorkers(std::size_t count, std::size_t workers,
                                      const std::function<std::string(std::size_t)>& run,
                                      const std::function<void(std::size_t, std::size_t)>& done,
                                      const std::function<std::string(std::size_t)>& nameOf) {
  std::vector<std::string> results(count);
  // Leaves no worker without a run; a count of 0 takes the branch below and gives an empty list.
  if (workers > count) workers = count;
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      results[i] = run(i);
      done(i + 1, count);
    }
    return results;
  }
  std::vector<Worker> pool(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error(std::string("sweep: ") + std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("sweep: ") + std::strerror(errno));
    if (pid == 0) {
      ::close(ends[0]);
      // The fork copied the earlier workers' read ends, but not their write ends, which the parent
      // had closed by then: so a worker's own exit is enough to bring end of file.
      for (std::size_t v = 0; v < w; ++v) ::close(pool[v].fd);
      Work(ends[1], w, count, workers, run);
    }
    ::close(ends[1]);
    pool[w].pid = pid;
    pool[w].fd = ends[0];
    pool[w].next = w;
  }
  std::size_t finished = 0;
  std::size_t open = workers;
  std::string failure;
  int exitStatus = 0;
  char buffer[1 << 16];
  while (open > 0) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> whose;
    for (std::size_t w = 0; w < workers; ++w) {
      if (pool[w].fd < 0) continue;
      watched.push_back({pool[w].fd, POLLIN, 0});
      whose.push_back(w);
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("sweep: ") + std::strerror(errno));
    }
    for (std::size_t k = 0; k < watched.size(); ++k) {
      if (watched[k].revents == 0) continue;
      Worker& worker = pool[whose[k]];
      const ssize_t got = ::read(worker.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        worker.pending.append(buffer, static_cast<std::size_t>(got));
        // One read may bring several results or part of one. With a 16-byte header and a 10-byte
        // result, 30 pending bytes give one result and leave 4 for the next read.
        while (worker.pending.size() >= sizeof(Header)) {
          Header header;
          std::memcpy(&header, worker.pending.data(), sizeof header);
          if (worker.pending.size() < sizeof header + header.size) break;
          results[header.index] = worker.pending.substr(sizeof header, header.size);
          worker.pending.erase(0, sizeof header + header.size);
          // With 4 workers, result 5 makes 9 the next: the run to name if this worker dies now.
          worker.next = header.index + workers;
          done(++finished, count);
        }
        continue;
      }
      // The worker is through: all its results read, or it stopped early.
      ::close(worker.fd);
      worker.fd = -1;
      --open;
      int status = 0;
      while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
      if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
        exitStatus = kOutOfMemoryStatus;  // it said so on standard error
      } else if (failure.empty()) {
        failure = "sweep: the run " + nameOf(worker.next) + " ended " +
                  (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                             strsignal(WTERMSIG(status)) + ")"
                                       : "with status " + std::to_string(WEXITSTATUS(status)));
      }
      // The others stop too: their results would make a report without this run.
      for (Worker& other : pool) {
        // An open fd means not yet reaped, so the pid is still that worker's. Its end of file then
        // brings it through this same loop.
        if (other.fd >= 0) ::kill(other.pid, SIGKILL);
      }
    }
  }
  // Tested before failure, which workers killed after an out-of-memory exit may have filled in
  // with their signal.
  if (exitStatus == kOutOfMemoryStatus) ::_exit(kOutOfMemoryStatus);
  if (!failure.empty()) throw std::runtime_error(failure);
  return results;
}

}  // namespace sim
