// The inverse of the importer: ops written out as one registry file that imports to the same
// registry (the ops in the same order), as a preprocessor's -E writes its input's expansion.
#ifndef VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H
#define VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H

#include <string>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

// A "Windows Registry Editor Version 5.00" file in UTF-8: data is written as it is stored.
// Strings and multi-strings that would not read back byte for byte are written as hex(N).
// `provenance`: each key header and value ends in a ';' comment with its origin.
std::string WriteRegistry(const std::vector<Op>& ops, bool provenance);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H
