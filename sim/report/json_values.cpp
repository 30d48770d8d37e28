/*
 * Turns 64-bit values into hex text and registry bytes into the JSON their type calls for; a size
 * that does not fit falls through every test to null.
 */
#include "sim/report/json_values.h"

#include "platform/vocabulary.h"
#include "sim/findings/call_log_view.h"
#include "sim/text/value_text.h"

namespace sim {

nlohmann::ordered_json HexJson(std::uint64_t value) { return HexNumber(value); }

nlohmann::ordered_json DecodedJson(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  const auto little = [&data] {
    std::uint64_t number = 0;
    // From the last byte down, so 01 10 00 00 gives 0x1001; callers check the size first, which
    // keeps it within 64 bits.
    for (std::size_t i = data.size(); i-- > 0;) number = (number << 8) | data[i];
    return number;
  };
  if ((type == kRegTypeString || type == kRegTypeExpandString) && data.size() % 2 == 0) {
    return Utf16Text(data);  // the first string: the text up to its NUL
  }
  if (type == kRegTypeMultiString && data.size() % 2 == 0) {
    return MultiStrings(data);
  }
  if (type == kRegTypeNumber && data.size() == 4) return little();
  if (type == kRegTypeNumber64 && data.size() == 8) return HexJson(little());
  return nullptr;
}

}  // namespace sim
