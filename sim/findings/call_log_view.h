// Small readers over the emulated OS's call log and registry that the analyses share.
#ifndef VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H
#define VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/text/ascii.h"  // SameName, as the analyses compare registry names

namespace sim {

// A call of the run that the findings keep, with its index in the call log.
struct KeptCall {
  std::size_t index = 0;
  hostos::Call call;
};
// In log order; a deque, so that what points at one stays valid as more come.
using KeptCalls = std::deque<KeptCall>;

// The kept calls at positions [from, to) of calls.
struct CallSpan {
  const KeptCalls* calls = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  const hostos::Call& operator[](std::size_t i) const { return (*calls)[i].call; }
  std::size_t Index(std::size_t i) const { return (*calls)[i].index; }  // in the log
};

// The kept calls whose log index is in [from, to).
CallSpan Between(const KeptCalls& calls, std::size_t from, std::size_t to);

// "error 2: file not found", "error 31: general failure, injected": a failed registry call's
// status as the report words it.
std::string Status(std::uint64_t result, bool injected);
inline std::string Status(const hostos::Call& call) { return Status(call.result, call.injected); }

// A registry number value as stored (little-endian, up to 4 bytes); none when absent or longer.
std::optional<std::uint64_t> StoredNumber(const std::string& key, const std::string& name);

// A registry string value as the driver reads it: UTF-16 up to the first NUL.
std::optional<std::string> StoredText(const std::string& key, const std::string& name);

// "0x1001".
std::string HexNumber(std::uint64_t value);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H
