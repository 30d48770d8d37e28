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
  const regfile::Location& where = key.where();
  if (where.line <= 0) return std::nullopt;
  Origin origin{where.file, where.line, where.column, {}};
  for (const regfile::Inclusion* at = where.includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    origin.includedFrom.push_back(regfile::Where(at->site));
  }
  return origin;
}

std::string ParentOf(const std::string& key) {
  const std::size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// The value of the card's key that a reason is about, "" for the key itself.
std::string ValueBehind(ReasonCode code, const ModelKey& key) {
  switch (code) {
    case ReasonCode::NoExport:
    case ReasonCode::BadPrefix:
    case ReasonCode::NoFreeIndex:
      return RegistryModel::Value(key, "Prefix") != nullptr ? "Prefix" : "";
    case ReasonCode::BadIndex:
    case ReasonCode::NameInUse:
      return RegistryModel::Value(key, "Index") != nullptr ? "Index" : "Prefix";
    case ReasonCode::FlagsNotLoaded:
    case ReasonCode::ReleasedAfterInit:
      return "Flags";
    case ReasonCode::LibraryNotFound:
    case ReasonCode::LibraryNotInImage:
      return "Dll";
    default:
      return "";
  }
}

// The card's key, or the value of it that kept its driver from starting.
void ParentOrigin(ParentView& parent, const RegistryModel& model) {
  const ModelKey* key = model.Find(parent.key);
  if (key == nullptr) return;
  parent.origin = OriginOf(*key);
  if (parent.started) return;
  const std::string name = ValueBehind(parent.code, *key);
  const ModelValue* value = name.empty() ? nullptr : RegistryModel::Value(*key, name);
  if (value == nullptr || value->where().line <= 0) return;
  Origin origin{value->where().file, value->where().line, value->where().column, {}};
  for (const regfile::Inclusion* at = value->where().includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    origin.includedFrom.push_back(regfile::Where(at->site));
  }
  parent.origin = origin;
  parent.originValue = name;
}

}  // namespace

void AddOrigins(Findings& findings, const ImportedRegistry& registry, const RegistryModel& model) {
  struct Missing {
    const std::string* key;
    std::optional<Origin>* origin;
  };
  if (findings.parent.tried) ParentOrigin(findings.parent, model);
  std::vector<Missing> missing;
  const auto fill = [&](const std::string& key, std::optional<Origin>& origin) {
    if (const ModelKey* found = model.Find(key)) {
      origin = OriginOf(*found);
    } else {
      missing.push_back({&key, &origin});
    }
  };
  for (Child& child : findings.loader.children) fill(child.Key(), child.origin);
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
