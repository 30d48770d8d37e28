// The registry as the imported ops leave it, with the origin of every key and value: what the
// warnings read, before anything runs.
#ifndef VEXAMF_SIM_WARNINGS_REGISTRY_MODEL_H
#define VEXAMF_SIM_WARNINGS_REGISTRY_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/regfile/regfile.h"

namespace sim {

struct ModelValue {
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  regfile::Location where;  // the line that set it last
};

struct ModelKey {
  std::string name;                   // the last path component, as first created
  std::string path;                   // as first created
  regfile::Location where;            // the header that created it (after its last deletion)
  std::vector<ModelValue> values;     // in the order first set
  std::vector<std::string> children;  // folded paths, in creation order
};

class RegistryModel {
 public:
  explicit RegistryModel(const std::vector<regfile::Op>& ops);

  // Names compare without case, as on the device.
  const ModelKey* Find(std::string_view path) const;
  static const ModelValue* Value(const ModelKey& key, std::string_view name);
  std::vector<const ModelKey*> Children(const ModelKey& key) const;

 private:
  ModelKey& Create(const std::string& path, const regfile::Location& where);
  void Delete(const std::string& path);

  std::map<std::string, ModelKey> keys_;  // by folded path
};

std::string FoldCase(std::string_view text);

// Text of a UTF-16LE value up to its first NUL (all of it without one), as UTF-8.
std::string Utf16Text(const std::vector<std::uint8_t>& data, bool* terminated = nullptr);

}  // namespace sim

#endif  // VEXAMF_SIM_WARNINGS_REGISTRY_MODEL_H
