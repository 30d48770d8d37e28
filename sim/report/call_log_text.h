// The call log as the text report prints it (--calls): one call a line, texts quoted with their
// control characters escaped (\r\n), the root key by name, handles and addresses in hex, registry
// results named ("2 (file not found)").
#ifndef VEXAMF_SIM_REPORT_CALL_LOG_TEXT_H
#define VEXAMF_SIM_REPORT_CALL_LOG_TEXT_H

#include <ostream>
#include <string>

#include "sim/findings/findings.h"

namespace sim {

// RegOpenKeyEx(parent=HKEY_LOCAL_MACHINE, name="Drivers\Active\12", ..., key=0x1000) = 0
std::string CallLine(const Call& call);

// "\nCall log\n" and every call of the run (the findings' log), indented: written to out as it
// is made (a run's log is many megabytes of text), or as one string.
void WriteCallLogText(std::ostream& out, const Findings& findings);
std::string CallLogText(const Findings& findings);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_CALL_LOG_TEXT_H
