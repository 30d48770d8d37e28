/*
 * Reads the short texts given for numbers, faults, registers, sockets and device names, and merges
 * faults into a scenario. Numbers go through ParseNumber, whose maximum makes the narrowing casts
 * after it lossless. ParseFault and ParseRegister may have written part of their output when they
 * fail, so use it only after an empty result.
 */
#include "sim/input/knob_syntax.h"

#include <limits>

#include "sim/diagnostics/knob_warnings.h"
#include "sim/input/platform_ops.h"

namespace sim {

std::string ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  // "0x" alone is too short to count as hex; it is read as decimal and refused at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const std::string expected = "expected a number from 0 to " + std::to_string(max) +
                               " (decimal or 0x hex), got '" + text + "'";
  // 16 hex or 20 decimal digits are the most a 64-bit number needs, and leading zeros count
  // towards them.
  if (digits.empty() || digits.size() > (hex ? 16u : 20u)) return expected;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return expected;
    const std::uint64_t base = hex ? 16 : 10;
    // Tests for overflow before multiplying. For 18446744073709551616 the last step has value
    // 1844674407370955161, above (max - 6) / 10 = 1844674407370955160, so it is refused.
    if (value >
        (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) / base) {
      return expected;
    }
    value = value * base + static_cast<std::uint64_t>(digit);
  }
  if (value > max) return expected;
  out = value;
  return "";
}

std::string ParseFault(const std::string& text, FaultSetup& out) {
  const std::size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return "expected OP:K[:RESULT], got '" + text + "'";
  out.op = text.substr(0, first);
  if (!IsFaultableOperation(out.op)) {
    return UnknownOperationText(out.op);
  }
  const std::size_t second = text.find(':', first + 1);
  // For "OP:3:7" the colons are at 2 and 4, so K is 4 - 2 - 1 = 1 character long; without a second
  // colon it is the rest of the text.
  const std::string k =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::string error = ParseNumber(k, max, out.at);
  if (!error.empty()) return "K: " + error;
  if (out.at == 0) return "K counts calls from 1, got 0";
  out.result = 0;
  if (second != std::string::npos) {
    error = ParseNumber(text.substr(second + 1), max, out.result);
    if (!error.empty()) return "RESULT: " + error;
  }
  // A RESULT that was left out is judged too, as 0.
  error = FaultResultProblem(out.op, out.result);
  if (!error.empty()) return "RESULT: " + error + ", got " + text.substr(second + 1);
  return "";
}

// Keeps at most one fault per operation and call number when all are added through here; a
// replaced one keeps its place in the list.
void AddFault(Scenario& scenario, FaultSetup fault, const std::string& knob) {
  for (FaultSetup& before : scenario.faults) {
    if (before.op != fault.op || before.at != fault.at) continue;
    if (!knob.empty()) {
      NoteRepeat(scenario.knobWarnings, knob, fault.op + ":" + std::to_string(fault.at),
                 "result " + std::to_string(before.result),
                 "result " + std::to_string(fault.result));
    }
    before.result = fault.result;
    return;
  }
  scenario.faults.push_back(std::move(fault));
}

std::string ParseRegister(const std::string& text, std::uint32_t& offset, std::uint8_t& value) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) return "expected OFFSET=VALUE, got '" + text + "'";
  std::uint64_t number = 0;
  std::string error = ParseNumber(text.substr(0, equals), 0xFFFFFFFFu, number);
  if (!error.empty()) return "OFFSET: " + error;
  offset = static_cast<std::uint32_t>(number);
  error = ParseNumber(text.substr(equals + 1), 0xFF, number);
  if (!error.empty()) return "VALUE: " + error;
  value = static_cast<std::uint8_t>(number);
  return "";
}

std::string ParseSocket(const std::string& text, std::uint8_t& socket, std::uint8_t& function) {
  const std::string expected =
      "expected SOCKET[:FUNCTION], each a number from 0 to 255 (\"1:0\"), got '" + text + "'";
  const std::size_t colon = text.find(':');
  const std::string first = text.substr(0, colon);
  const std::string second = colon == std::string::npos ? "0" : text.substr(colon + 1);
  std::uint64_t s = 0;
  std::uint64_t f = 0;
  // Both halves must parse before either output is written. "1:" fails on its empty function, and
  // "1:0:2" on "0:2".
  if (!ParseNumber(first, 255, s).empty() || !ParseNumber(second, 255, f).empty()) return expected;
  socket = static_cast<std::uint8_t>(s);
  function = static_cast<std::uint8_t>(f);
  return "";
}

std::string ParseDeviceName(const std::string& text) {
  // The first colon must be the last character, so the prefix cannot hold one. "COM1:" passes;
  // "COM10:" is six characters long and fails.
  const bool shaped = text.size() == 5 && text[4] == ':' && text[3] >= '0' && text[3] <= '9' &&
                      text.find(':') == 4;
  if (shaped) return "";
  return "expected a device name: three characters, an index digit and ':' (\"COM1:\"), got '" +
         text + "'";
}

}  // namespace sim
