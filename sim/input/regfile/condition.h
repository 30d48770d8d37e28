// The conditions of the conditional lines, evaluated over the defines and the environment.
//
// IF (the image builder's): terms joined by || or &&, each NAME [= value | == value | != value]
// [!]: a NAME alone is true when it is defined; with a value, when its text equals the value
// without regard to letter case (a value may be quoted); a '!' behind a term turns it.
//
// #if / #elif (C style): ! && || ( ), defined NAME, defined(NAME), == and != between words,
// numbers or "strings" (compared as text, without regard to letter case); a word that names a
// define stands for its text, any other for 0; a value is true unless it is empty or 0. $(NAME)
// is expanded before the line is read. A trailing ';' or '//' comment is allowed.
#ifndef VEXAMF_SIM_INPUT_REGFILE_CONDITION_H
#define VEXAMF_SIM_INPUT_REGFILE_CONDITION_H

#include <functional>
#include <string>

#include "sim/input/regfile/defines.h"
#include "sim/input/regfile/preprocessor.h"

namespace regfile {

// `line.text` holds the condition from `from` on. Throws a Failure at the column of what does
// not read. `warn` is told of a name that is defined only when case is ignored.
using CaseWarning = std::function<void(const Location& where, const std::string& name,
                                       const std::string& defined)>;
bool ImageCondition(const SourceLine& line, std::size_t from, const Defines& defines,
                    const CaseWarning& warn);
bool HashCondition(const SourceLine& line, std::size_t from, const Defines& defines);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_CONDITION_H
