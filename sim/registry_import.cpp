#include "sim/registry_import.h"

#include "platform/host/host_os.h"
#include "sim/host_registry_sink.h"
#include "sim/input_error.h"

namespace sim {

ImportedRegistry ParseRegistryFiles(const std::vector<std::string>& files,
                                    const std::set<std::string>& defines) {
  ImportedRegistry out;
  std::string errors;
  regfile::Options options;
  options.defines = defines;
  for (const std::string& file : files) {
    regfile::Result result = regfile::ParseFile(file, options);
    if (result.error) {
      errors += (errors.empty() ? "" : "\n") + result.error->Text();
      continue;
    }
    out.ops.insert(out.ops.end(), std::make_move_iterator(result.ops.begin()),
                   std::make_move_iterator(result.ops.end()));
    out.warnings.insert(out.warnings.end(), result.warnings.begin(), result.warnings.end());
  }
  if (!errors.empty()) throw InputError(errors);
  return out;
}

void ApplyToHost(const ImportedRegistry& registry) {
  HostRegistrySink sink;
  regfile::Apply(registry.ops, sink);
}

}  // namespace sim
