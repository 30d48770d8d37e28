// The card configuration probe as the call log shows it: the wait, the socket lookup, the Card
// Services binding and registration, the register reads and every trace text.
#ifndef VEXAMF_SIM_FINDINGS_PROBE_VIEW_H
#define VEXAMF_SIM_FINDINGS_PROBE_VIEW_H

#include "sim/findings/call_log_view.h"
#include "sim/findings/findings.h"

namespace sim {

// span: the calls made inside Init; activeKey: the path Init was given. The probe is what lies
// between TraceOpen and TraceClose.
ProbeView AnalyseProbe(CallSpan span, const std::string& activeKey);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_PROBE_VIEW_H
