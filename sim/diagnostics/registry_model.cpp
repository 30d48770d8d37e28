#include "sim/diagnostics/registry_model.h"

#include "sim/input/regfile/scan.h"

namespace sim {

RegistryModel::RegistryModel(const std::vector<regfile::Op>& ops) { Build(ops, nullptr); }

RegistryModel::RegistryModel(const std::vector<regfile::Op>& ops,
                             const std::vector<std::string>& scopes) {
  std::vector<std::string> folded;
  for (const std::string& scope : scopes) folded.push_back(FoldCase(scope));
  Build(ops, &folded);
}

// How `path` stands to the scopes (folded, as `path` must be): at one or at a subkey of one
// (Within); deeper below one, so that only its ancestor that is a scope's subkey is modelled
// (Below); or apart from all of them. A key above a scope needs no op of its own: creating the
// scope or a key below it creates it, and deleting it finds the scope among its subkeys.
RegistryModel::Scoped RegistryModel::ScopeOf(const std::string& path,
                                             const std::vector<std::string>& scopes) {
  Scoped out;
  for (const std::string& scope : scopes) {
    if (path == scope) return Scoped{Reach::Within, path.size()};
    const bool below = scope.empty() || (path.size() > scope.size() &&
                                         path[scope.size()] == '\\' &&
                                         path.compare(0, scope.size(), scope) == 0);
    if (!below) continue;
    const std::size_t slash = path.find('\\', scope.empty() ? 0 : scope.size() + 1);
    if (slash == std::string::npos) return Scoped{Reach::Within, path.size()};
    if (out.reach != Reach::Below || slash > out.kept) out = Scoped{Reach::Below, slash};
  }
  return out;
}

void RegistryModel::Build(const std::vector<regfile::Op>& ops,
                          const std::vector<std::string>* scopes) {
  keys_.emplace_back();
  // The op before's key and how it stands to the scopes: a file sets its values one after
  // another on one key.
  const std::string* lastPath = nullptr;
  ModelKey* lastKey = nullptr;
  Scoped scoped{Reach::Within, 0};
  std::string kept;
  const auto look = [&](const regfile::Op& op) {
    if (lastPath != nullptr && *lastPath == op.key) return;
    lastPath = &op.key.str();
    lastKey = nullptr;
    if (scopes != nullptr) scoped = ScopeOf(FoldCase(op.key.str()), *scopes);
  };
  // The modelled key an op on a key creates (with its ancestors), or null when it has none.
  const auto keyOf = [&](const regfile::Op& op) -> ModelKey* {
    look(op);
    if (lastKey != nullptr || scoped.reach == Reach::Outside) return lastKey;
    if (scoped.reach == Reach::Below) {
      kept.assign(op.key, 0, scoped.kept);
      lastKey = &Create(kept, op.where);
    } else {
      lastKey = &Create(op.key.str(), op.where);
    }
    return lastKey;
  };
  for (const regfile::Op& op : ops) {
    switch (op.kind) {
      case regfile::OpKind::CreateKey:
        keyOf(op);
        break;
      case regfile::OpKind::DeleteKey:
        Delete(op.key.str());  // a key that is not modelled holds nothing that is
        lastPath = nullptr;
        lastKey = nullptr;
        break;
      case regfile::OpKind::SetValue: {
        ModelKey* key = keyOf(op);
        if (key == nullptr || scoped.reach != Reach::Within) break;
        SetValue(*key, op);
        break;
      }
      case regfile::OpKind::DeleteValue: {
        look(op);
        if (scoped.reach != Reach::Within) break;
        if (ModelKey* key = Walk(op.key.str())) DeleteValue(*key, op.name);
        break;
      }
    }
  }
}

// Each level is one step of a loop: a key thousands of levels deep needs no deeper stack.
ModelKey* RegistryModel::Walk(std::string_view path) const {
  auto* key = const_cast<ModelKey*>(&keys_.front());
  if (path.empty()) return key;
  std::size_t start = 0;
  while (key != nullptr) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const auto found = key->childAt_.find(FoldCase(path.substr(start, end - start)));
    key = found == key->childAt_.end() ? nullptr : key->children_[found->second];
    if (end == path.size()) break;
    start = end + 1;
  }
  return key;
}

ModelKey& RegistryModel::Create(std::string_view path, const regfile::Location& where) {
  ModelKey* key = &keys_.front();
  std::size_t start = 0;
  while (start < path.size()) {  // a trailing separator names the key before it
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    const auto [found, fresh] = key->childAt_.emplace(FoldCase(name), key->children_.size());
    if (fresh) {
      ModelKey& child = keys_.emplace_back();
      child.name = std::string(name);
      child.parent = key;
      child.where = where;
      child.slot_ = key->children_.size();
      key->children_.push_back(&child);
    }
    key = key->children_[found->second];
    start = end + 1;
  }
  return *key;
}

void RegistryModel::Delete(std::string_view path) {
  ModelKey* doomed = path.empty() ? nullptr : Walk(path);
  if (doomed == nullptr) return;
  auto* parent = const_cast<ModelKey*>(doomed->parent);
  parent->childAt_.erase(FoldCase(doomed->name));
  parent->children_[doomed->slot_] = nullptr;
  // The whole tree below it, emptied so that its memory goes back.
  std::vector<ModelKey*> below = {doomed};
  while (!below.empty()) {
    ModelKey* key = below.back();
    below.pop_back();
    for (ModelKey* child : key->children_) {
      if (child != nullptr) below.push_back(child);
    }
    *key = ModelKey{};
  }
}

void RegistryModel::SetValue(ModelKey& key, const regfile::Op& op) {
  const auto [found, fresh] = key.valueAt_.emplace(FoldCase(op.name), key.values.size());
  if (fresh) {
    key.values.push_back(ModelValue{&op, op.name, op.type});
  } else {
    ModelValue& value = key.values[found->second];
    value = ModelValue{&op, value.name, op.type};
  }
}

void RegistryModel::DeleteValue(ModelKey& key, std::string_view name) {
  const auto found = key.valueAt_.find(FoldCase(name));
  if (found == key.valueAt_.end()) return;
  const std::size_t index = found->second;
  key.valueAt_.erase(found);
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto& [folded, at] : key.valueAt_) {
    if (at > index) --at;
  }
}

const ModelKey* RegistryModel::Find(std::string_view path) const { return Walk(path); }

const ModelValue* RegistryModel::Value(const ModelKey& key, std::string_view name) {
  const auto found = key.valueAt_.find(FoldCase(name));
  return found == key.valueAt_.end() ? nullptr : &key.values[found->second];
}

std::vector<const ModelKey*> RegistryModel::Children(const ModelKey& key) const {
  std::vector<const ModelKey*> out;
  for (const ModelKey* child : key.children_) {
    if (child != nullptr) out.push_back(child);
  }
  return out;
}

std::string RegistryModel::Path(const ModelKey& key) {
  std::vector<const ModelKey*> line;
  for (const ModelKey* at = &key; at->parent != nullptr; at = at->parent) line.push_back(at);
  std::string out;
  for (auto it = line.rbegin(); it != line.rend(); ++it) {
    if (!out.empty()) out += '\\';
    out += (*it)->name;
  }
  return out;
}

}  // namespace sim
