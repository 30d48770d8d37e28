// How the JSON report writes numbers that may not fit a double, and registry data that scripts
// want decoded.
#ifndef VEXAMF_SIM_REPORT_JSON_VALUES_H
#define VEXAMF_SIM_REPORT_JSON_VALUES_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace sim {

// A handle, an address or another 64-bit value: "0x1001", so that no JSON reader rounds it.
nlohmann::ordered_json HexJson(std::uint64_t value);

// Registry data by its type: a number ("dword", 4 bytes), a text ("sz", "expand_sz": up to the
// first NUL), a list of texts ("multi_sz"), a hex string ("qword", 8 bytes); null for any other
// type or a size that does not fit the type.
nlohmann::ordered_json DecodedJson(std::uint32_t type, const std::vector<std::uint8_t>& data);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_VALUES_H
