/*
 * Opens regular files and reads them whole. OpenRegular hands over an open descriptor, which its
 * caller must close or pass to ReadOpenFile, which closes it whether the read succeeds or fails.
 * An empty reason means success throughout.
 */
#include "sim/input/regfile/open_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/input/regfile/huge_pages.h"

namespace regfile {

int OpenRegular(const std::filesystem::path& path, std::string& reason, std::size_t& size) {
  // O_NONBLOCK: a FIFO named by mistake must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  // Asked of the descriptor, not the path, so the answer is about the very file that will be read.
  // A folder opens read-only without an error, hence the EISDIR reason supplied below.
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else {
    size = static_cast<std::size_t>(info.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

std::string OpenReason(const std::filesystem::path& path) {
  std::string reason;
  std::size_t size = 0;
  const int fd = OpenRegular(path, reason, size);
  if (fd >= 0) ::close(fd);
  return reason;
}

ReadFailure ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  ReadFailure failure;
  std::size_t size = 0;
  const int fd = OpenRegular(path, failure.reason, size);
  if (fd < 0) return failure;
  return ReadOpenFile(fd, size, bytes);
}

ReadFailure ReadOpenFile(int fd, std::size_t size, std::string& bytes) {
  bytes.clear();
  ReadFailure failure;
  bytes.reserve(size);  // a first guess: some files (under /proc) say 0 and hold more
  // Comes before the first append, while the block is still unwritten.
  PreferHugePages(bytes.data(), bytes.capacity());
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // An interrupted read is tried again; any other error drops the part already read, and the
      // true tells it from a failed open.
      failure = {std::strerror(errno), true};
      bytes.clear();
      break;
    }
  }
  ::close(fd);
  return failure;
}

}  // namespace regfile
