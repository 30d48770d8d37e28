#include "sim/findings/origins.h"

#include "sim/regfile/diagnostic_text.h"
#include "sim/warnings/registry_model.h"

namespace sim {

void AddOrigins(Findings& findings, const ImportedRegistry& registry) {
  AddOrigins(findings, RegistryModel(registry.ops));
}

void AddOrigins(Findings& findings, const RegistryModel& model) {
  const auto originOf = [&](const std::string& key) -> std::optional<Origin> {
    const ModelKey* found = model.Find(key);
    if (found == nullptr || found->where.line <= 0) return std::nullopt;
    Origin origin{found->where.file, found->where.line, found->where.column, {}};
    for (const regfile::Inclusion* at = found->where.includedFrom.get(); at != nullptr;
         at = at->site.includedFrom.get()) {
      origin.includedFrom.push_back(regfile::Where(at->site));
    }
    return origin;
  };
  for (Child& child : findings.loader.children) child.origin = originOf(child.key);
  for (NotStarted& skipped : findings.loader.notStarted) skipped.origin = originOf(skipped.key);
}

}  // namespace sim
