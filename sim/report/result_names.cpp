/*
 * Turns numeric registry result codes into short English names for the report, and tells from the
 * host operation table whether an operation returns such a code. The text form builds on the name
 * lookup and falls back to the bare number.
 */
#include "sim/report/result_names.h"

#include <algorithm>
#include <iterator>

#include "platform/host/operations.h"

namespace sim {

std::string_view RegistryResultName(std::uint64_t code) {
  struct Row {
    std::uint64_t code;
    std::string_view name;
  };
  static constexpr Row kNames[] = {
      {2, "file not found"},   {3, "path not found"},     {5, "access denied"},
      {6, "invalid handle"},   {8, "not enough memory"},  {13, "invalid data"},
      {31, "general failure"}, {87, "invalid parameter"}, {122, "insufficient buffer"},
      {234, "more data"},      {259, "no more items"},    {1009, "bad database"},
      {1010, "bad key"},       {1011, "cannot open key"}, {1012, "cannot read key"},
      {1018, "key deleted"},
  };
  const auto found = std::find_if(std::begin(kNames), std::end(kNames),
                                  [code](const Row& row) { return row.code == code; });
  // An empty view marks a code outside the table.
  return found == std::end(kNames) ? std::string_view() : found->name;
}

std::string RegistryResultText(std::uint64_t code) {
  // Zero skips the lookup and prints as "0"; 2 gives "2 (file not found)", and 7, which has no
  // row, gives "7".
  const std::string_view name = code == 0 ? std::string_view() : RegistryResultName(code);
  return std::to_string(code) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

bool ReturnsRegistryResult(std::string_view op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  return row != nullptr && row->returnsRegistryResult;
}

}  // namespace sim
