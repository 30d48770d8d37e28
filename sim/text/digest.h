// SHA-256 of a value's bytes, for naming a value shown cut short: two values with one digest
// are the same bytes.
#ifndef VEXAMF_SIM_TEXT_DIGEST_H
#define VEXAMF_SIM_TEXT_DIGEST_H

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// 64 lowercase hex digits.
std::string Sha256Hex(const std::vector<std::uint8_t>& data);

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_DIGEST_H
