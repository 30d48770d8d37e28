// The one kind of diagnostic: an error, a warning or a note, with its place (line and column 0
// when not known; the include chain that led there), its name for -Wno-NAME, its hint and notes.
// Standard error shows them as compilers do; the reports draw from the same values.
#ifndef VEXAMF_SIM_DIAGNOSTICS_DIAGNOSTIC_H
#define VEXAMF_SIM_DIAGNOSTICS_DIAGNOSTIC_H

#include "sim/input/regfile/regfile.h"

namespace sim {

using Diagnostic = regfile::Error;

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_DIAGNOSTIC_H
