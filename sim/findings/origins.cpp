#include "sim/findings/origins.h"

#include <algorithm>
#include <memory>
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

// The model's keys of the walked key's subkeys, found as the children and the subkeys that did
// not start come: mostly in the order the model made them, since the registry enumerates a key's
// subkeys in the order they were created. Each is looked for first just after the one found
// before, then by a walk of its path, which for thousands of subkeys costs a look into a large
// index (and the memory it misses) for each.
class SubkeyFinder {
 public:
  SubkeyFinder(const RegistryModel& model, const std::string& walked)
      : model_(model), walked_(walked), parent_(walked.empty() ? nullptr : model.Find(walked)) {}

  const ModelKey* Find(std::string_view path) {
    if (parent_ != nullptr && path.size() > walked_.size() + 1 &&
        path.compare(0, walked_.size(), walked_) == 0 && path[walked_.size()] == '\\') {
      const std::string_view name = path.substr(walked_.size() + 1);
      const std::size_t places = RegistryModel::SubkeyPlaces(*parent_);
      while (next_ < places && RegistryModel::SubkeyAt(*parent_, next_) == nullptr) ++next_;
      if (next_ < places && name.find('\\') == std::string_view::npos &&
          SameName(RegistryModel::SubkeyAt(*parent_, next_)->name, name)) {
        return RegistryModel::SubkeyAt(*parent_, next_++);
      }
    }
    return model_.Find(path);
  }

 private:
  const RegistryModel& model_;
  const std::string& walked_;
  const ModelKey* parent_;  // the walked key's, when the model has it
  std::size_t next_ = 0;    // the place after the subkey found there last
};

}  // namespace

void AddOrigins(Findings& findings, const ImportedRegistry& registry, const RegistryModel& model) {
  struct Missing {
    const std::string* key;
    Child* child;                    // a child's key, or
    std::optional<Origin>* skipped;  // the key of a subkey that did not start
  };
  if (findings.parent.tried) ParentOrigin(findings.parent, model);
  std::vector<Child>& children = findings.loader.children;
  // Room for every child's: the children point into it as it fills.
  auto origins = std::make_shared<std::vector<Origin>>();
  origins->reserve(children.size());
  const auto place = [&origins](Child& child, std::optional<Origin> origin) {
    child.origin = nullptr;
    if (!origin) return;
    origins->push_back(std::move(*origin));
    child.origin = &origins->back();
  };
  std::vector<Missing> missing;
  // The children in start order, then the others in enumeration order: each list from the start.
  SubkeyFinder started(model, findings.loader.key);
  for (Child& child : children) {
    if (const ModelKey* found = started.Find(child.Key())) {
      place(child, OriginOf(*found));
    } else {
      child.origin = nullptr;
      missing.push_back({&child.Key(), &child, nullptr});
    }
  }
  SubkeyFinder others(model, findings.loader.key);
  for (NotStarted& skipped : findings.loader.notStarted) {
    if (const ModelKey* found = others.Find(skipped.key)) {
      skipped.origin = OriginOf(*found);
    } else {
      missing.push_back({&skipped.key, nullptr, &skipped.origin});
    }
  }
  findings.loader.origins = origins;
  if (missing.empty()) return;
  // The run read keys the warnings did not expect it to: a device key named otherwise.
  std::vector<std::string> parents;
  for (const Missing& m : missing) {
    const std::string parent = ParentOf(*m.key);
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
  }
  const RegistryModel more(registry.ops, parents);
  for (const Missing& m : missing) {
    const ModelKey* found = more.Find(*m.key);
    if (found == nullptr) continue;
    if (m.child != nullptr) {
      place(*m.child, OriginOf(*found));
    } else {
      *m.skipped = OriginOf(*found);
    }
  }
}

}  // namespace sim
