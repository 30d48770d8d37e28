// The registry as the imported ops leave it, with the origin of every key and value: what the
// warnings read, before anything runs.
#ifndef VEXAMF_SIM_DIAGNOSTICS_REGISTRY_MODEL_H
#define VEXAMF_SIM_DIAGNOSTICS_REGISTRY_MODEL_H

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/diagnostics/name_index.h"
#include "sim/input/regfile/regfile.h"
#include "sim/text/ascii.h"       // FoldCase, which the model's users share
#include "sim/text/value_text.h"  // Utf16Text, likewise

namespace sim {

// A value as the op that set it last holds it: the model refers to the ops it was built from.
struct ModelValue {
  // While the model follows the ops, that op's place among them; once it is linked to them
  // (RegistryModel::Link), the op itself. One word for both: a registry holds a value for each
  // of its keys and more.
  union {
    std::size_t opAt = 0;
    const regfile::Op* op;
  };
  std::string_view name;  // as first set
  std::uint32_t type = 0;
  const regfile::ValueData& data() const { return op->data; }
  const regfile::Location& where() const { return op->where; }
};

// A key holds its own name alone, not its path: a path thousands of levels deep costs its
// length once, not once for each level. Its name and place are the ops' own.
struct ModelKey {
  std::string_view name;           // the last path component, as first created
  const ModelKey* parent = nullptr;
  std::vector<ModelValue> values;  // in the order first set
  // The header that created it (after its last deletion); nowhere (line 0) for the root.
  const regfile::Location& where() const { return where_ != nullptr ? *where_ : Nowhere(); }

 private:
  friend class RegistryModel;
  static const regfile::Location& Nowhere();
  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  // While the model follows the ops, the place among them of the header's op (kNowhere: none);
  // once it is linked to them, that op's place in its file (null: none).
  union {
    std::size_t whereAt_ = kNowhere;
    const regfile::Location* where_;
  };
  NameIndex valueAt_;                // past a few values: index in values
  std::vector<ModelKey*> children_;  // in creation order; null where one was deleted
  NameIndex childAt_;                // past a few children: index in children_
  std::size_t slot_ = 0;             // its index in its parent's children_
};

class RegistryModel {
 public:
  RegistryModel();  // the root alone
  // `ops` must outlive the model: its values refer to them.
  explicit RegistryModel(const std::vector<regfile::Op>& ops);
  // Only the keys at `scopes` (paths), each with its subkeys and their values, and the keys
  // above them without values: what a run reads, at the cost of a look at each op's key where
  // the whole registry costs a key and its values for each one. Any other key is absent.
  RegistryModel(const std::vector<regfile::Op>& ops, const std::vector<std::string>& scopes);
  // The model of `scopes` (as above) built a batch of ops at a time, as a parse makes them
  // (Follow), then tied to the ops once they are all there and stay (Link).
  static RegistryModel Following(const std::vector<std::string>& scopes);
  // The ops [begin, end) after those followed before; `first` is the place of *begin among all
  // of them. The model reads nothing of them once this returns.
  void Follow(const regfile::Op* begin, const regfile::Op* end, std::size_t first);
  // `ops`: every op followed, in order, and nothing else; they must outlive the model. Until
  // this, the model is not to be read.
  void Link(const std::vector<regfile::Op>& ops);
  RegistryModel(RegistryModel&&) = default;  // the keys stay where they are
  RegistryModel& operator=(RegistryModel&&) = default;
  RegistryModel(const RegistryModel&) = delete;
  RegistryModel& operator=(const RegistryModel&) = delete;

  // Names compare without case, as on the device.
  const ModelKey* Find(std::string_view path) const;
  static const ModelValue* Value(const ModelKey& key, std::string_view name);
  std::vector<const ModelKey*> Children(const ModelKey& key) const;
  // A key's subkeys by their place in the order they were made, without a copy of the list:
  // null at the place of one deleted since.
  static std::size_t SubkeyPlaces(const ModelKey& key) { return key.children_.size(); }
  static const ModelKey* SubkeyAt(const ModelKey& key, std::size_t place) {
    return key.children_[place];
  }
  // Its path as first created, from the root's subkey down ("" for the root).
  static std::string Path(const ModelKey& key);

 private:
  enum class Reach { Within, Below, Outside };
  struct Scoped {
    Reach reach = Reach::Outside;
    std::size_t kept = 0;  // Below: the op's key is modelled only up to here (a scope's subkey)
  };
  static Scoped ScopeOf(std::string_view path, const std::vector<std::string>& scopes);
  // The op before's key and how it stands to the scopes: a file sets its values one after
  // another on one key.
  void Look(const regfile::Op& op);
  // The modelled key an op on a key creates (with its ancestors), or null when it has none.
  ModelKey* KeyOf(const regfile::Op& op, std::size_t at);
  // `path` lies in the ops' text: the keys' names are views of it. `at`: the place of the op
  // that creates it.
  ModelKey& Create(std::string_view path, std::size_t at);
  ModelKey* Walk(std::string_view path) const;
  void Delete(std::string_view path);
  static ModelKey* Child(const ModelKey& key, std::string_view name);
  static void SetValue(ModelKey& key, const regfile::Op& op, std::size_t at);
  static void DeleteValue(ModelKey& key, std::string_view name);

  std::deque<ModelKey> keys_;  // the root first; a deleted key stays, emptied and unlinked
  bool scoped_ = false;
  std::vector<std::string> scopes_;  // folded; none unless scoped_: the whole registry
  // Follow's place in the ops: the key of the op before, the modelled key it made, and how it
  // stands to the scopes.
  std::string_view lastPathText_;  // where the op's key holds its letters; none: data() null
  ModelKey* lastKey_ = nullptr;
  Scoped lastScoped_{Reach::Within, 0};
  // The keys along the path created last, each with where its name ends in that path: the next
  // key mostly shares its parent or a grandparent, and its walk starts there.
  std::string_view trailPath_;
  std::vector<std::pair<std::size_t, ModelKey*>> trail_;
};


}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_REGISTRY_MODEL_H
