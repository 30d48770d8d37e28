#include "sim/input/regfile/open_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace regfile {

std::string OpenReason(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO named by mistake must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat info {};
  std::string reason;
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  }
  ::close(fd);
  return reason;
}

ReadFailure ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::strerror(errno), false};
  ReadFailure failure;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure.reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    failure.reason = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    failure.reason = "not a regular file";
  } else {
    // The size stat gives is a first guess: some files (under /proc) say 0 and hold more.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got > 0) {
        bytes.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        failure = {std::strerror(errno), true};
        bytes.clear();
        break;
      }
    }
  }
  ::close(fd);
  return failure;
}

}  // namespace regfile
