#include "sim/diagnostics/registry_model.h"

#include <utf8.h>

#include <iterator>

#include "sim/input/regfile/scan.h"

namespace sim {

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Utf16Text(const std::vector<std::uint8_t>& data, bool* terminated) {
  std::u16string units;
  bool nul = false;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      nul = true;
      break;
    }
    units.push_back(unit);
  }
  if (terminated != nullptr) *terminated = nul;
  std::string out;
  try {
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(out));
  } catch (const utf8::exception&) {
    out += "?";
  }
  return out;
}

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
  keys_.emplace("", ModelKey{});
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
      lastKey = &Create(op.key, op.where);
    }
    return lastKey;
  };
  for (const regfile::Op& op : ops) {
    switch (op.kind) {
      case regfile::OpKind::CreateKey:
        keyOf(op);
        break;
      case regfile::OpKind::DeleteKey:
        Delete(op.key);  // a key that is not modelled holds nothing that is
        lastPath = nullptr;
        lastKey = nullptr;
        break;
      case regfile::OpKind::SetValue: {
        ModelKey* key = keyOf(op);
        if (key == nullptr || scoped.reach != Reach::Within) break;
        bool replaced = false;
        for (ModelValue& value : key->values) {
          if (!regfile::EqualsNoCase(value.name, op.name)) continue;
          value = ModelValue{&op, value.name, op.type};
          replaced = true;
        }
        if (!replaced) key->values.push_back(ModelValue{&op, op.name, op.type});
        break;
      }
      case regfile::OpKind::DeleteValue: {
        look(op);
        if (scoped.reach != Reach::Within) break;
        const auto found = keys_.find(FoldCase(op.key.str()));
        if (found == keys_.end()) break;
        std::vector<ModelValue>& values = found->second.values;
        for (auto it = values.begin(); it != values.end(); ++it) {
          if (regfile::EqualsNoCase(it->name, op.name)) {
            values.erase(it);
            break;
          }
        }
        break;
      }
    }
  }
}

ModelKey& RegistryModel::Create(const std::string& path, const regfile::Location& where) {
  const std::string folded = FoldCase(path);
  auto found = keys_.find(folded);
  if (found != keys_.end()) return found->second;
  const std::size_t slash = path.rfind('\\');
  const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (!path.empty()) Create(parent, where).children.push_back(folded);
  ModelKey key;
  key.name = slash == std::string::npos ? path : path.substr(slash + 1);
  key.path = path;
  key.where = where;
  return keys_.emplace(folded, std::move(key)).first->second;
}

void RegistryModel::Delete(const std::string& path) {
  const std::string folded = FoldCase(path);
  const auto found = keys_.find(folded);
  if (found == keys_.end()) return;
  // The whole tree below it: every key's parent is in the model, so its children list them.
  std::vector<std::string> doomed = {folded};
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    const auto key = keys_.find(doomed[i]);
    if (key == keys_.end()) continue;
    doomed.insert(doomed.end(), key->second.children.begin(), key->second.children.end());
    keys_.erase(key);
  }
  const std::size_t slash = folded.rfind('\\');
  const auto parent =
      keys_.find(slash == std::string::npos ? std::string() : folded.substr(0, slash));
  if (parent != keys_.end()) {
    std::vector<std::string>& children = parent->second.children;
    for (auto it = children.begin(); it != children.end(); ++it) {
      if (*it == folded) {
        children.erase(it);
        break;
      }
    }
  }
}

const ModelKey* RegistryModel::Find(std::string_view path) const {
  const auto found = keys_.find(FoldCase(path));
  return found == keys_.end() ? nullptr : &found->second;
}

const ModelValue* RegistryModel::Value(const ModelKey& key, std::string_view name) {
  for (const ModelValue& value : key.values) {
    if (regfile::EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

std::vector<const ModelKey*> RegistryModel::Children(const ModelKey& key) const {
  std::vector<const ModelKey*> out;
  for (const std::string& child : key.children) {
    const ModelKey* found = Find(child);
    if (found != nullptr) out.push_back(found);
  }
  return out;
}

}  // namespace sim
