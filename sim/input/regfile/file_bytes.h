// A file's bytes as the parse and the diagnostics that quote it share them. A large regular file
// is mapped rather than copied: its pages are the system's cache of the file, where a copy takes
// as many fresh pages again, each cleared by the system before the copy is written over it.
#ifndef VEXAMF_SIM_INPUT_REGFILE_FILE_BYTES_H
#define VEXAMF_SIM_INPUT_REGFILE_FILE_BYTES_H

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "sim/input/regfile/open_reason.h"

namespace regfile {

// The bytes, alive as long as their last holder (a mapping is undone then).
using SharedBytes = std::shared_ptr<const std::string_view>;

// Bytes already in memory (standard input, a reader's, a test's), held as they are.
SharedBytes HoldBytes(std::string bytes);

// From this size on, a regular file is mapped.
constexpr std::size_t kMapFilesFrom = std::size_t{1} << 20;

// The whole of a regular file, read as ReadWholeFile reads it or mapped when it is large. Should
// another program cut a mapped file short while it is held, the first read of its lost end ends
// the process with kCutShortStatus and a message naming the file (as for input that cannot be
// read), where the system would end it with a bus error.
constexpr int kCutShortStatus = 2;
ReadFailure ReadFileBytes(const std::filesystem::path& path, SharedBytes& bytes);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_FILE_BYTES_H
