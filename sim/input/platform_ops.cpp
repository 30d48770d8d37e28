/*
 * Answers which names a fault may be put into, all of it from the hostos operation table. The two
 * lists hold the faultable rows, split by the cardServices flag; each is built on its first use
 * and kept from then on, while the yes-or-no checks look the name up in the table instead.
 */
#include "sim/input/platform_ops.h"

#include "platform/host/operations.h"
#include "sim/text/join.h"
#include "sim/text/suggest.h"

namespace sim {

namespace {

std::vector<std::string> FaultableNames(bool cardServices) {
  std::vector<std::string> out;
  for (const hostos::Operation& row : hostos::Operations()) {
    if (row.faultable && row.cardServices == cardServices) out.emplace_back(row.name);
  }
  return out;
}

}  // namespace

const std::vector<std::string>& PlatformOperations() {
  static const std::vector<std::string> ops = FaultableNames(false);
  return ops;
}

const std::vector<std::string>& CardServicesEntries() {
  static const std::vector<std::string> names = FaultableNames(true);
  return names;
}

bool IsFaultableOperation(const std::string& op) {
  const hostos::Operation* row = hostos::FindOperation(op);
  return row != nullptr && row->faultable;
}

bool IsCardServicesEntry(const std::string& name) {
  const hostos::Operation* row = hostos::FindOperation(name);
  return row != nullptr && row->cardServices;
}

std::string UnknownOperationText(const std::string& op) {
  // A copy, since the Card Services names are appended and the shared static list must stay as it
  // is.
  std::vector<std::string> known = PlatformOperations();
  known.insert(known.end(), CardServicesEntries().begin(), CardServicesEntries().end());
  const std::string closest = Closest(op, known);
  if (!closest.empty()) return "unknown operation '" + op + "'; did you mean '" + closest + "'?";
  return "unknown operation '" + op + "'; the operations a fault can be put into: " + Join(known);
}

std::string FaultResultProblem(const std::string& op, std::uint64_t result) {
  const hostos::Operation* row = hostos::FindOperation(op);
  // An empty usedAddress puts no limit on the result. For a row that has one, 5 gives the text
  // below and 0 gives "".
  if (result == 0 || row == nullptr || row->usedAddress.empty()) return "";
  return op + " returns " + std::string(row->usedAddress) + ": it can only fail with 0";
}

}  // namespace sim
