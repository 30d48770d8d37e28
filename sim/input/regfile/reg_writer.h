// The inverse of the importer: ops written out as one registry file that imports to the same
// registry (the ops in the same order), as a preprocessor's -E writes its input's expansion.
#ifndef VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H
#define VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H

#include <string>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

// Image: UTF-8 with LF line ends, multi-strings as multi_sz:, as the image builder reads them.
// Desktop: what a desktop registry editor imports: UTF-16LE with a byte-order mark, CRLF line
// ends, multi-strings as hex(7): (it knows no multi_sz:); expandable strings are hex(2): in both.
enum class Dialect { Image, Desktop };

// A "Windows Registry Editor Version 5.00" file (its bytes): data is written as it is stored.
// Strings and multi-strings that would not read back byte for byte are written as hex(N).
// `provenance`: each key header and value ends in a ';' comment with its origin.
std::string WriteRegistry(const std::vector<Op>& ops, bool provenance,
                          Dialect dialect = Dialect::Image);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_REG_WRITER_H
