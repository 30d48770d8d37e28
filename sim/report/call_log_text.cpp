/*
 * Renders recorded calls as text, either into a stream or into a string. The string form runs the
 * stream form on a string stream, so both give the same text. A bare number does not tell a handle
 * from a count, so the names of the argument and the operation decide how it is printed.
 */
#include "sim/report/call_log_text.h"

#include <sstream>
#include <unordered_map>

#include "sim/findings/call_log_view.h"
#include "sim/findings/findings.h"
#include "sim/findings/call_fields.h"
#include "sim/findings/result_names.h"
#include "sim/report/chunked_output.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

std::string ArgText(const std::string& name, const ArgValue& value) {
  if (std::holds_alternative<std::string>(value)) return Quoted(std::get<std::string>(value));
  const std::uint64_t number = std::get<std::uint64_t>(value);
  // Tested before the handle case, so that the root key gets its name whatever that test would
  // say.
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

// Each call is numbered among the calls of its operation, as --fail OP:K counts them, so that
// the K of a fault can be read off the log.
void WriteCallLogText(std::ostream& out, const Findings& findings) {
  // Its destructor flushes the last chunk on return, which CallLogText relies on when it then
  // takes the string.
  ChunkedOutput into(out);
  into.Put("\nCall log (#K: the K-th call of its operation, as --fail OP:K counts)\n");
  std::unordered_map<std::string, std::uint64_t> calls;  // operation -> calls so far
  for (const Call& call : findings.log) {
    // A new operation's count starts at 0 and is raised before use, so its first call is #1.
    const std::string number = "#" + std::to_string(++calls[call.op]);
    into.Put("  ");
    into.Put(number);
    // Aligns the calls up to #999: #7 gets three blanks and #999 one, while longer numbers still
    // get one.
    into.Blanks(number.size() < 5 ? 5 - number.size() : 1);
    into.Put(CallLine(call));
    into.Put('\n');
  }
}

std::string CallLogText(const Findings& findings) {
  std::ostringstream out;
  WriteCallLogText(out, findings);
  return out.str();
}

}  // namespace sim
