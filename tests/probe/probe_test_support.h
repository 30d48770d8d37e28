// What the probe's tests share: the card's active key, the texts handed to the trace, and where
// calls stand in the log.
#ifndef VEXAMF_TESTS_PROBE_PROBE_TEST_SUPPORT_H
#define VEXAMF_TESTS_PROBE_PROBE_TEST_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/card_services.h"
#include "platform/host/host_os.h"

namespace probetest {

inline constexpr char kActiveKey[] = "Drivers\\Active\\12";
inline constexpr char16_t kActiveKey16[] = u"Drivers\\Active\\12";

inline void SetSocket(const hostos::Bytes& bytes, std::uint32_t type = kRegTypeBinary) {
  hostos::SetValue(kActiveKey, "Sckt", type, bytes);
}

// One text handed to the trace, with its number when it takes one: "COR_FN0:bData:%02x\r\n = 65".
inline std::string TraceLine(const std::string& text, std::optional<std::uint64_t> value = {}) {
  return value ? text + " = " + std::to_string(*value) : text;
}

inline std::vector<std::string> TraceLines() {
  std::vector<std::string> lines;
  for (const hostos::Call& call : hostos::CallsOf("TracePrint")) {
    const hostos::ArgValue* value = call.Find("value");
    lines.push_back(value == nullptr ? TraceLine(call.Text("text"))
                                     : TraceLine(call.Text("text"), call.Number("value")));
  }
  return lines;
}

// Positions in Calls() of every call of op.
inline std::vector<std::size_t> IndicesOf(std::string_view op) {
  std::vector<std::size_t> indices;
  const auto& calls = hostos::Calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == op) indices.push_back(i);
  }
  return indices;
}

// The names of the Card Services calls, in order.
inline std::vector<std::string> CardServicesOps() {
  std::vector<std::string> ops;
  for (const hostos::Call& call : hostos::Calls()) {
    if (call.op.rfind("Card", 0) == 0) ops.push_back(call.op);
  }
  return ops;
}

inline std::vector<std::string> EntryNames() {
  std::vector<std::string> names;
  for (const char16_t* name : kCardServicesEntryNames) names.push_back(hostos::ToUtf8(name));
  return names;
}

}  // namespace probetest

#endif  // VEXAMF_TESTS_PROBE_PROBE_TEST_SUPPORT_H
