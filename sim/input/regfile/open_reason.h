// A file read whole, and why one cannot be, in the operating system's words ("No such file or
// directory", "Permission denied", "Is a directory"), for the messages that name such a file.
#ifndef VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
#define VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H

#include <filesystem>
#include <string>

namespace regfile {

// "" when the path opens as a regular file.
std::string OpenReason(const std::filesystem::path& path);

// Reads the whole of a regular file into bytes. On failure, the system's reason, and whether the
// file opened (the failure was in reading it) or not.
struct ReadFailure {
  std::string reason;  // "" when the file was read whole
  bool opened = false;
};
ReadFailure ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
