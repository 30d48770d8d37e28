// Which imported values set again a value that an earlier file had set: the platform's files are
// read in order and the later one wins, which is easy to miss when the two are files apart.
#ifndef VEXAMF_SIM_INPUT_REGFILE_OVERRIDES_H
#define VEXAMF_SIM_INPUT_REGFILE_OVERRIDES_H

#include <cstddef>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

constexpr std::size_t kNotOverriding = static_cast<std::size_t>(-1);

// For each op, the index of the SetValue op of another file whose value it sets again (same key,
// same name, in any letter case), or kNotOverriding. Deleting the value, or a key above it, in
// between ends the earlier value: setting it afterwards overrides nothing.
std::vector<std::size_t> OverriddenOps(const std::vector<Op>& ops);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_OVERRIDES_H
