#include "sim/findings/origins.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/diagnostics/registry_model.h"

namespace sim {

namespace {

std::optional<Origin> OriginOf(const ModelKey& key) {
  if (key.where.line <= 0) return std::nullopt;
  Origin origin{key.where.file, key.where.line, key.where.column, {}};
  for (const regfile::Inclusion* at = key.where.includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    origin.includedFrom.push_back(regfile::Where(at->site));
  }
  return origin;
}

std::string ParentOf(const std::string& key) {
  const std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

void AddOrigins(Findings& findings, const ImportedRegistry& registry, const RegistryModel& model) {
  struct Missing {
    const std::string* key;
    std::optional<Origin>* origin;
  };
  std::vector<Missing> missing;
  const auto fill = [&](const std::string& key, std::optional<Origin>& origin) {
    if (const ModelKey* found = model.Find(key)) {
      origin = OriginOf(*found);
    } else {
      missing.push_back({&key, &origin});
    }
  };
  for (Child& child : findings.loader.children) fill(child.key, child.origin);
  for (NotStarted& skipped : findings.loader.notStarted) fill(skipped.key, skipped.origin);
  if (missing.empty()) return;
  // The run read keys the warnings did not expect it to: a device key named otherwise.
  std::vector<std::string> parents;
  for (const Missing& m : missing) {
    const std::string parent = ParentOf(*m.key);
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
  }
  const RegistryModel more(registry.ops, parents);
  for (const Missing& m : missing) {
    if (const ModelKey* found = more.Find(*m.key)) *m.origin = OriginOf(*found);
  }
}

}  // namespace sim
