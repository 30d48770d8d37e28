// The state that all files of one parse share, and how they are read.
#ifndef VEXAMF_SIM_REGFILE_SESSION_H
#define VEXAMF_SIM_REGFILE_SESSION_H

#include <filesystem>
#include <string>
#include <vector>

#include "sim/regfile/defines.h"
#include "sim/regfile/regfile.h"

namespace regfile {

struct Session {
  Session(const Options& o, Result& r) : options(o), result(r), defines(o.defines, o.limits) {}

  enum class ReadStatus { Ok, CannotOpen, TooLarge };
  // Reads `path` through options.readFile, or from disk (regular files only).
  ReadStatus Read(const std::filesystem::path& path, std::string& bytes) const;
  // What identifies `path` for include cycles: its canonical form on disk, else the
  // lexically normal one.
  std::string IdOf(const std::filesystem::path& path) const;

  const Options& options;
  Result& result;
  Defines defines;

  // The key the following values go to. Includes are textual: it carries across files.
  enum class KeyState { None, Open, Foreign } keyState = KeyState::None;
  std::string key;

  std::vector<std::string> chainNames;  // files open now, as shown in messages
  std::vector<std::string> chainIds;    // the same files' IdOf
  int includes = 0;                     // #include lines followed so far
};

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_SESSION_H
