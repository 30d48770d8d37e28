// A key header line: [ROOT\path] or [-ROOT\path].
#ifndef VEXAMF_SIM_INPUT_REGFILE_KEY_LINE_H
#define VEXAMF_SIM_INPUT_REGFILE_KEY_LINE_H

#include <string>
#include <string_view>

#include "sim/input/regfile/preprocessor.h"

namespace regfile {

struct KeyHeader {
  bool remove = false;    // [-...]
  bool foreign = false;   // under a root the device does not have: skip the section
  std::string_view root;  // the root as written (for the warning of a foreign one)
  std::string_view path;  // below the root, '\'-separated, no leading or trailing '\'
};

// `line.text` starts with '['; the header's views point into it. Throws a Failure for a missing
// ']', an unknown root, an empty path component, or a delete of the root itself.
KeyHeader ParseKeyLine(const SourceLine& line);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_KEY_LINE_H
