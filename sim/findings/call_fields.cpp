/*
 * Classifies logged calls by argument name or operation name, from a fixed list here and the
 * platform's table of operations.
 */
#include "sim/findings/call_fields.h"

#include <algorithm>
#include <iterator>

#include "platform/host/operations.h"
#include "platform/platform.h"

namespace sim {
namespace {

// N is deduced from the array, so a list can grow without a count to update. The match is exact,
// including case.
template <std::size_t N>
bool OneOf(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

bool IsHandleArgument(std::string_view name) {
  static constexpr std::string_view kHandles[] = {
      "key",    "parent",   "module",      "handle", "block",
      "client", "callback", "context"};
  return OneOf(kHandles, name);
}

bool IsLocalMachineRoot(std::string_view name, std::uint64_t number) {
  // Both must match: the same number under "key" is not taken for the root.
  return name == "parent" && number == reinterpret_cast<std::uintptr_t>(LOCAL_MACHINE_ROOT);
}

bool ReturnsHandle(std::string_view op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  // An operation absent from the table counts as returning no handle.
  return row != nullptr && row->returnsHandle;
}

bool IsCardServicesCall(std::string_view op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  return row != nullptr && row->cardServices;
}

}  // namespace sim
