// Finding a file as the platform's tools find it on a file system that ignores letter case:
// each component of the path matches without regard to case.
#ifndef VEXAMF_SIM_INPUT_REGFILE_FIND_FILE_H
#define VEXAMF_SIM_INPUT_REGFILE_FIND_FILE_H

#include <filesystem>
#include <optional>

namespace regfile {

// `relative` under `base` (`relative` itself when it is absolute), each component in the case
// the disk has it: the path relative to `base` as it is on disk, or nothing when some component
// is not there in any case.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& base,
                                                      const std::filesystem::path& relative);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_FIND_FILE_H
