/*
 * Maps registry result codes to readable text and tells which operations return such codes.
 * RegistryResultText gets its wording from RegistryResultName, where an empty view means the code
 * has no name. ReturnsRegistryResult consults the host's operation table instead, so the two
 * halves share no data.
 */
#include "sim/findings/result_names.h"

#include <algorithm>
#include <iterator>

#include "platform/host/operations.h"
#include "platform/vocabulary.h"

namespace sim {

std::string_view RegistryResultName(std::uint64_t code) {
  struct Row {
    std::uint64_t code;
    std::string_view name;
  };
  static constexpr Row kNames[] = {
      {kErrorFileNotFound, "file not found"},
      {kErrorPathNotFound, "path not found"},
      {kErrorAccessDenied, "access denied"},
      {kErrorInvalidHandle, "invalid handle"},
      {kErrorNotEnoughMemory, "not enough memory"},
      {kErrorInvalidData, "invalid data"},
      {kErrorGeneralFailure, "general failure"},
      {kErrorInvalidParameter, "invalid parameter"},
      {kErrorInsufficientBuffer, "insufficient buffer"},
      {kErrorMoreData, "more data"},
      {kErrorNoMoreItems, "no more items"},
      {kErrorBadDatabase, "bad database"},
      {kErrorBadKey, "bad key"},
      {kErrorCannotOpenKey, "cannot open key"},
      {kErrorCannotReadKey, "cannot read key"},
      {kErrorKeyDeleted, "key deleted"},
  };

  const auto found = std::find_if(std::begin(kNames), std::end(kNames),
                                  [code](const Row& row) { return row.code == code; });
  // The view refers to a string literal in the static table, so it stays valid after the call.
  return found == std::end(kNames) ? std::string_view() : found->name;
}

std::string RegistryResultText(std::uint64_t code) {
  // Zero skips the lookup, so success prints as a bare "0".
  const std::string_view name = code == 0 ? std::string_view() : RegistryResultName(code);
  return std::to_string(code) + (name.empty() ? "" : " (" + std::string(name) + ")");
}

bool ReturnsRegistryResult(std::string_view op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  // An operation absent from the table counts as not returning a registry result.
  return row != nullptr && row->returnsRegistryResult;
}

}  // namespace sim
