#include "sim/diagnostics/registry_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/input/regfile/scan.h"

namespace sim {
namespace {

// Up to this many children or values a key is searched in turn; past it, through its index.
constexpr std::size_t kScanned = 8;

// How many bytes `a` and `b` begin with alike, a word at a time.
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

const regfile::Location& ModelKey::Nowhere() {
  static const regfile::Location nowhere;
  return nowhere;
}

RegistryModel::RegistryModel() { keys_.emplace_back(); }

RegistryModel::RegistryModel(const std::vector<regfile::Op>& ops) : RegistryModel() {
  Follow(ops.data(), ops.data() + ops.size(), 0);
  Link(ops);
}

RegistryModel::RegistryModel(const std::vector<regfile::Op>& ops,
                             const std::vector<std::string>& scopes)
    : RegistryModel(Following(scopes)) {
  Follow(ops.data(), ops.data() + ops.size(), 0);
  Link(ops);
}

RegistryModel RegistryModel::Following(const std::vector<std::string>& scopes) {
  RegistryModel model;
  model.scoped_ = true;
  for (const std::string& scope : scopes) model.scopes_.push_back(FoldCase(scope));
  return model;
}

// How `path` stands to the scopes (names compared without case): at one or at a subkey of one
// (Within); deeper below one, so that only its ancestor that is a scope's subkey is modelled
// (Below); or apart from all of them. A key above a scope needs no op of its own: creating the
// scope or a key below it creates it, and deleting it finds the scope among its subkeys.
RegistryModel::Scoped RegistryModel::ScopeOf(std::string_view path,
                                             const std::vector<std::string>& scopes) {
  Scoped out;
  for (const std::string& scope : scopes) {
    if (SameName(path, scope)) return Scoped{Reach::Within, path.size()};
    const bool below = scope.empty() || (path.size() > scope.size() &&
                                         path[scope.size()] == '\\' &&
                                         SameName(path.substr(0, scope.size()), scope));
    if (!below) continue;
    const std::size_t slash = path.find('\\', scope.empty() ? 0 : scope.size() + 1);
    if (slash == std::string_view::npos) return Scoped{Reach::Within, path.size()};
    if (out.reach != Reach::Below || slash > out.kept) out = Scoped{Reach::Below, slash};
  }
  return out;
}

void RegistryModel::Look(const regfile::Op& op) {
  // The values after a key's header hold the header's own text.
  const std::string_view path = op.key;
  const char* last = lastPathText_.data();
  if (last != nullptr && (last == path.data() || lastPathText_ == path)) return;
  lastPathText_ = path;
  lastKey_ = nullptr;
  if (scoped_) lastScoped_ = ScopeOf(path, scopes_);
}

ModelKey* RegistryModel::KeyOf(const regfile::Op& op, std::size_t at) {
  Look(op);
  if (lastKey_ != nullptr || lastScoped_.reach == Reach::Outside) return lastKey_;
  const std::string_view path = op.key;
  lastKey_ =
      &Create(lastScoped_.reach == Reach::Below ? path.substr(0, lastScoped_.kept) : path, at);
  return lastKey_;
}

void RegistryModel::Follow(const regfile::Op* begin, const regfile::Op* end, std::size_t first) {
  for (const regfile::Op* it = begin; it != end; ++it) {
    const regfile::Op& op = *it;
    const std::size_t at = first + static_cast<std::size_t>(it - begin);
    switch (op.kind) {
      case regfile::OpKind::CreateKey:
        KeyOf(op, at);
        break;
      case regfile::OpKind::DeleteKey:
        Delete(op.key.view());  // a key that is not modelled holds nothing that is
        lastPathText_ = {};
        lastKey_ = nullptr;
        break;
      case regfile::OpKind::SetValue: {
        ModelKey* key = KeyOf(op, at);
        if (key == nullptr || lastScoped_.reach != Reach::Within) break;
        if (key->values.capacity() == 0) {
          // A key's values mostly follow its header: room for those set one after another.
          std::size_t count = 0;
          for (const regfile::Op* next = it; next != end &&
                                             next->kind == regfile::OpKind::SetValue &&
                                             next->key.Shares(op.key);
               ++next) {
            ++count;
          }
          key->values.reserve(count);
        }
        SetValue(*key, op, at);
        break;
      }
      case regfile::OpKind::DeleteValue: {
        Look(op);
        if (lastScoped_.reach != Reach::Within) break;
        if (ModelKey* key = Walk(op.key.view())) DeleteValue(*key, op.name);
        break;
      }
    }
  }
}

void RegistryModel::Link(const std::vector<regfile::Op>& ops) {
  for (ModelKey& key : keys_) {
    const std::size_t at = key.whereAt_;
    key.where_ = at == ModelKey::kNowhere ? nullptr : &ops[at].where;
    for (ModelValue& value : key.values) {
      const std::size_t valueAt = value.opAt;
      value.op = &ops[valueAt];
    }
  }
}

ModelKey* RegistryModel::Child(const ModelKey& key, std::string_view name) {
  const std::vector<ModelKey*>& children = key.children_;
  if (key.childAt_.empty()) {
    for (ModelKey* child : children) {
      if (child != nullptr && SameName(child->name, name)) return child;
    }
    return nullptr;
  }
  const std::size_t at =
      key.childAt_.Find(name, [&children](std::size_t i) { return children[i]->name; });
  return at == NameIndex::npos ? nullptr : children[at];
}

// Each level is one step of a loop: a key thousands of levels deep needs no deeper stack.
ModelKey* RegistryModel::Walk(std::string_view path) const {
  auto* key = const_cast<ModelKey*>(&keys_.front());
  if (path.empty()) return key;
  std::size_t start = 0;
  while (key != nullptr) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    key = Child(*key, path.substr(start, end - start));
    if (end == path.size()) break;
    start = end + 1;
  }
  return key;
}

ModelKey& RegistryModel::Create(std::string_view path, std::size_t at) {
  ModelKey* key = &keys_.front();
  std::size_t start = 0;
  // The part of the path the key made last shares, to the end of a name in both.
  const std::size_t same = CommonPrefix(path, trailPath_);
  std::size_t kept = 0;
  while (kept < trail_.size() && trail_[kept].first <= same &&
         (trail_[kept].first == path.size() || path[trail_[kept].first] == '\\')) {
    key = trail_[kept].second;
    start = trail_[kept].first + 1;
    ++kept;
  }
  trail_.resize(kept);
  trailPath_ = path;
  while (start < path.size()) {  // a trailing separator names the key before it
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    ModelKey* child = Child(*key, name);
    if (child == nullptr) {
      child = &keys_.emplace_back();
      child->name = name;
      child->parent = key;
      child->whereAt_ = at;
      child->slot_ = key->children_.size();
      key->children_.push_back(child);
      std::vector<ModelKey*>& children = key->children_;
      if (!key->childAt_.empty()) {
        key->childAt_.Add(name, child->slot_);
      } else if (children.size() > kScanned) {
        for (std::size_t i = 0; i < children.size(); ++i) {
          if (children[i] != nullptr) key->childAt_.Add(children[i]->name, i);
        }
      }
    }
    key = child;
    trail_.emplace_back(end, key);
    start = end + 1;
  }
  return *key;
}

void RegistryModel::Delete(std::string_view path) {
  ModelKey* doomed = path.empty() ? nullptr : Walk(path);
  if (doomed == nullptr) return;
  trail_.clear();
  trailPath_ = {};
  auto* parent = const_cast<ModelKey*>(doomed->parent);
  parent->childAt_.Remove(doomed->name, doomed->slot_);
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

namespace {

std::size_t ValueAt(const ModelKey& key, const NameIndex& index, std::string_view name) {
  const std::vector<ModelValue>& values = key.values;
  if (index.empty()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (SameName(values[i].name, name)) return i;
    }
    return NameIndex::npos;
  }
  return index.Find(name, [&values](std::size_t i) { return values[i].name; });
}

}  // namespace

void RegistryModel::SetValue(ModelKey& key, const regfile::Op& op, std::size_t at) {
  const std::size_t index = ValueAt(key, key.valueAt_, op.name);
  if (index != NameIndex::npos) {
    ModelValue& value = key.values[index];
    value = ModelValue{{at}, value.name, op.type};
    return;
  }
  key.values.push_back(ModelValue{{at}, op.name, op.type});
  if (!key.valueAt_.empty()) {
    key.valueAt_.Add(op.name, key.values.size() - 1);
  } else if (key.values.size() > kScanned) {
    for (std::size_t i = 0; i < key.values.size(); ++i) key.valueAt_.Add(key.values[i].name, i);
  }
}

void RegistryModel::DeleteValue(ModelKey& key, std::string_view name) {
  const std::size_t index = ValueAt(key, key.valueAt_, name);
  if (index == NameIndex::npos) return;
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(index));
  // The values after it move down one place: the index is made again, as the list was.
  key.valueAt_.Clear();
  if (key.values.size() > kScanned) {
    for (std::size_t i = 0; i < key.values.size(); ++i) key.valueAt_.Add(key.values[i].name, i);
  }
}

const ModelKey* RegistryModel::Find(std::string_view path) const { return Walk(path); }

const ModelValue* RegistryModel::Value(const ModelKey& key, std::string_view name) {
  const std::size_t at = ValueAt(key, key.valueAt_, name);
  return at == NameIndex::npos ? nullptr : &key.values[at];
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
