// The registry's result codes by name, for people: "2 (file not found)".
#ifndef VEXAMF_SIM_FINDINGS_RESULT_NAMES_H
#define VEXAMF_SIM_FINDINGS_RESULT_NAMES_H

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// "file not found" for 2; "" for a code without a name.
std::string_view RegistryResultName(std::uint64_t code);

// "2 (file not found)", or the bare number when it has no name ("0" for success).
std::string RegistryResultText(std::uint64_t code);

// The operations whose result is a registry result code.
bool ReturnsRegistryResult(std::string_view op);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_RESULT_NAMES_H
