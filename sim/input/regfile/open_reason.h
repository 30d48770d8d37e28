// A file read whole, and why one cannot be, in the operating system's words ("No such file or
// directory", "Permission denied", "Is a directory"), for the messages that name such a file.
#ifndef VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
#define VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace regfile {

// Opens `path` for reading when it is a regular file: its descriptor and its size as the system
// gives it, or -1 with the reason in `reason` (the open's, or that it is a folder or another
// kind of file).
int OpenRegular(const std::filesystem::path& path, std::string& reason, std::size_t& size);

// "" when the path opens as a regular file.
std::string OpenReason(const std::filesystem::path& path);

// Reads the whole of a regular file into bytes. On failure, the system's reason, and whether the
// file opened (the failure was in reading it) or not.
struct ReadFailure {
  std::string reason;  // "" when the file was read whole
  bool opened = false;
};
ReadFailure ReadWholeFile(const std::filesystem::path& path, std::string& bytes);
// The same from a descriptor OpenRegular gave, with the size it gave; closes it.
ReadFailure ReadOpenFile(int fd, std::size_t size, std::string& bytes);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
