/*
 * Lets a worker feed ops to a registry model, then links and hands the model over.
 */
#include "sim/input/registry_model_builder.h"

#include <utility>

namespace sim {

RegistryModelBuilder::RegistryModelBuilder(std::vector<std::string> scopes)
    : scopes_(std::move(scopes)),
      model_(RegistryModel::Following(scopes_)),
      worker_([this](const regfile::Op* begin, const regfile::Op* end, std::size_t first) {
        model_.Follow(begin, end, first);
      }) {}

std::optional<RegistryModel> RegistryModelBuilder::Take(const std::vector<regfile::Op>& ops) {
  // With 5 ops followed but 6 in `ops`, no model is given.
  if (!worker_.Take() || worker_.Followed() != ops.size()) return std::nullopt;
  model_.Link(ops);
  return std::move(model_);
}

}  // namespace sim
