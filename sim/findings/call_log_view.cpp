#include "sim/findings/call_log_view.h"

#include <algorithm>
#include <charconv>

#include "sim/findings/result_names.h"
#include "sim/text/value_text.h"

namespace sim {

CallSpan Between(const KeptCalls& calls, std::size_t from, std::size_t to) {
  const auto position = [&](std::size_t index) {
    return static_cast<std::size_t>(
        std::lower_bound(calls.begin(), calls.end(), index,
                         [](const KeptCall& kept, std::size_t i) { return kept.index < i; }) -
        calls.begin());
  };
  return {&calls, position(from), position(to)};
}

std::string Status(std::uint64_t result, bool injected) {
  // Worded to sit inside the report's own parentheses: "(error 2: file not found)".
  const std::string_view name = RegistryResultName(result);
  std::string text = "error " + std::to_string(result);
  if (!name.empty()) text += ": " + std::string(name);
  if (injected) text += ", injected";
  return text;
}

std::optional<std::uint64_t> StoredNumber(const std::string& key, const std::string& name) {
  const std::optional<hostos::Value> value = hostos::GetValue(key, name);
  if (!value || value->data.size() > 4) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value->data.size(); ++i)
    number |= std::uint64_t{value->data[i]} << (8 * i);
  return number;
}

std::optional<std::string> StoredText(const std::string& key, const std::string& name) {
  const std::optional<hostos::Value> value = hostos::GetValue(key, name);
  if (!value) return std::nullopt;
  return Utf16Text(value->data);
}

std::string HexNumber(std::uint64_t value) {
  // to_chars rather than a formatted print: a report of many children shows thousands of them.
  char buffer[24] = {'0', 'x'};
  char* end = std::to_chars(buffer + 2, buffer + sizeof buffer, value, 16).ptr;
  return std::string(buffer, end);
}

}  // namespace sim
