// Why a file cannot be read, in the operating system's words ("No such file or directory",
// "Permission denied", "Is a directory"), for the messages that name a file nobody can open.
#ifndef VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
#define VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H

#include <filesystem>
#include <string>

namespace regfile {

// "" when the path opens as a regular file.
std::string OpenReason(const std::filesystem::path& path);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_OPEN_REASON_H
