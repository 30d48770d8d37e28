// What the calls of the log are (read from the table of operations): which numbers are handles or
// addresses rather than counts, sizes or codes. The reports show those in hex (the JSON report as
// "0x..." strings, which no JSON reader rounds).
#ifndef VEXAMF_SIM_FINDINGS_CALL_FIELDS_H
#define VEXAMF_SIM_FINDINGS_CALL_FIELDS_H

#include <cstdint>
#include <string_view>

namespace sim {

// An argument of any operation that holds a handle or an address ("key", "module", "block", ...).
bool IsHandleArgument(std::string_view name);

// The local-machine root as a "parent" argument: the reports name it HKEY_LOCAL_MACHINE (its
// value is the platform's constant, not a handle).
bool IsLocalMachineRoot(std::string_view name, std::uint64_t number);

// An operation whose result is a handle or an address (AllocBlock, LoadModule, StartDevice, ...).
bool ReturnsHandle(std::string_view op);

// A call of one of Card Services' entry points.
bool IsCardServicesCall(std::string_view op);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_CALL_FIELDS_H
