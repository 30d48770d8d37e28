// Bytes written to a file descriptor whole: write(2) may take fewer than it is given, or be
// interrupted by a signal before it takes any.
#ifndef VEXAMF_SIM_TEXT_WRITE_ALL_H
#define VEXAMF_SIM_TEXT_WRITE_ALL_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace sim {

// False when the descriptor refused a write; errno says why.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_WRITE_ALL_H
