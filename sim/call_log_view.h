// Small readers over the emulated OS's call log and registry that the analyses share.
#ifndef VEXAMF_SIM_CALL_LOG_VIEW_H
#define VEXAMF_SIM_CALL_LOG_VIEW_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_os.h"

namespace sim {

// The calls with index in [from, to).
struct CallSpan {
  std::size_t from = 0;
  std::size_t to = 0;
  const hostos::Call& operator[](std::size_t i) const { return hostos::Calls()[i]; }
};

// "error 2", "error 234, injected": a failed call's status as the report words it.
std::string Status(const hostos::Call& call);

// A registry number value as stored (little-endian, up to 4 bytes); none when absent or longer.
std::optional<std::uint64_t> StoredNumber(const std::string& key, const std::string& name);

// A registry string value as the driver reads it: UTF-16 up to the first NUL.
std::optional<std::string> StoredText(const std::string& key, const std::string& name);

// "0x1001".
std::string HexNumber(std::uint64_t value);

// Compares registry names as the registry does: without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b);

}  // namespace sim

#endif  // VEXAMF_SIM_CALL_LOG_VIEW_H
