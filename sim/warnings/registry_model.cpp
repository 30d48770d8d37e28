/*
 * Replays registry ops in order into a map of keys, then answers lookups on the result. The
 * constructor makes all the changes, through Create and Delete; Find, Value and Children only
 * read. The map is flat, keyed by case-folded full path, and the children lists tie the tree
 * together. Create and Delete must keep those lists in step with the map, because Delete finds a
 * subtree through them alone.
 */
#include "sim/warnings/registry_model.h"

#include <utf8.h>

#include <iterator>

#include "sim/regfile/scan.h"

namespace sim {

// Folds only A to Z: bytes of non-ASCII characters stay as they are, so names differing in the
// case of such a letter remain distinct.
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
    // What was converted before a lone surrogate stays in out; one "?" stands for the surrogate
    // and all that follows it.
    out += "?";
  }
  return out;
}

RegistryModel::RegistryModel(const std::vector<regfile::Op>& ops) {
  keys_.emplace("", ModelKey{});
  // The key of the op before: a file sets its values one after another on one key.
  const std::string* lastPath = nullptr;
  ModelKey* lastKey = nullptr;
  const auto keyOf = [&](const regfile::Op& op) -> ModelKey& {
    // Compares the exact spelling; another casing only costs a Create call, which finds the same
    // key. The pointer stays good while keys are added, since map nodes do not move.
    if (lastKey == nullptr || *lastPath != op.key) {
      lastKey = &Create(op.key, op.where);
      lastPath = &op.key;
    }
    return *lastKey;
  };
  for (const regfile::Op& op : ops) {
    switch (op.kind) {
      case regfile::OpKind::CreateKey:
        keyOf(op);
        break;
      case regfile::OpKind::DeleteKey:
        Delete(op.key);
        // The remembered key may be the deleted one or lie below it, so its pointer must not be
        // used again.
        lastKey = nullptr;
        break;
      case regfile::OpKind::SetValue: {
        ModelKey& key = keyOf(op);
        bool replaced = false;
        for (ModelValue& value : key.values) {
          if (!regfile::EqualsNoCase(value.name, op.name)) continue;
          value = ModelValue{&op, value.name, op.type};
          replaced = true;
        }
        if (!replaced) key.values.push_back(ModelValue{&op, op.name, op.type});
        break;
      }
      case regfile::OpKind::DeleteValue: {
        const auto found = keys_.find(FoldCase(op.key));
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

// Makes missing ancestors first: with only the root present, A\B recurses to A and adds "a" to the
// root's children, then "a\b" to those of "a". Such ancestors get the same where.
ModelKey& RegistryModel::Create(const std::string& path, const regfile::Location& where) {
  const std::string folded = FoldCase(path);
  auto found = keys_.find(folded);
  if (found != keys_.end()) return found->second;
  const std::size_t slash = path.rfind('\\');
  const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  // The empty path is its own parent: without this test, creating the root again after its
  // deletion would recurse without end.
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
  // Goes by index because doomed grows, and may move, inside the loop.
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
