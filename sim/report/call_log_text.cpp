#include "sim/report/call_log_text.h"

#include "sim/findings/call_log_view.h"
#include "sim/findings/findings.h"
#include "sim/findings/call_fields.h"
#include "sim/findings/result_names.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

std::string ArgText(const std::string& name, const ArgValue& value) {
  if (std::holds_alternative<std::string>(value)) return Quoted(std::get<std::string>(value));
  const std::uint64_t number = std::get<std::uint64_t>(value);
  if (IsLocalMachineRoot(name, number)) return "HKEY_LOCAL_MACHINE";
  return IsHandleArgument(name) ? HexNumber(number) : std::to_string(number);
}

}  // namespace

std::string CallLine(const Call& call) {
  std::string line = call.op + "(";
  const char* separator = "";
  for (const auto& [name, value] : call.args) {
    line += separator + name + "=" + ArgText(name, value);
    separator = ", ";
  }
  line += ") = ";
  if (ReturnsRegistryResult(call.op)) {
    line += RegistryResultText(call.result);
  } else if (ReturnsHandle(call.op)) {
    line += HexNumber(call.result);
  } else {
    line += std::to_string(call.result);
  }
  return line + (call.injected ? ", injected" : "");
}

std::string CallLogText(const Findings& findings) {
  std::string out = "\nCall log\n";
  for (const Call& call : findings.log) out += "  " + CallLine(call) + "\n";
  return out;
}

}  // namespace sim
