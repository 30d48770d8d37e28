// The ordered loader's walk as the call log shows it: which children started, in which pass, and
// for every subkey that did not start, the observed reason.
#ifndef VEXAMF_SIM_LOADER_VIEW_H
#define VEXAMF_SIM_LOADER_VIEW_H

#include "sim/call_log_view.h"
#include "sim/findings.h"

namespace sim {

// span: the calls made inside Init or Enum. The loader's key is the one whose subkeys were counted
// (the only QueryKeyInfo the driver makes).
LoaderView AnalyseLoader(CallSpan span);

}  // namespace sim

#endif  // VEXAMF_SIM_LOADER_VIEW_H
