/*
 * Builds the registry model a run reads from, then gathers the run's warnings against that same
 * model. The scenario's key is the first scope; in Init mode the active key's "Key" value adds a
 * second, so the model is looked into before its final form is known. The warnings come from
 * separate passes over the imported operations, the keys under other roots and the model, are
 * joined in a fixed order, and are filtered by name at the end.
 */
#include "sim/diagnostics/run_warnings.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "sim/diagnostics/driver_reads.h"
#include "sim/diagnostics/registry_model.h"
#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/overrides.h"
#include "sim/text/ascii.h"

namespace sim {

// An empty key gives no scopes, which ModelForRun answers with an empty model.
std::vector<std::string> ScopesForRun(const Scenario& scenario) {
  if (scenario.key.empty()) return {};
  return {scenario.key};
}

RegistryModel ModelForRun(const ImportedRegistry& registry, const Scenario& scenario) {
  const std::vector<std::string> scopes = ScopesForRun(scenario);
  if (scopes.empty()) return RegistryModel();
  std::optional<RegistryModel> followed = registry.TakeModel(scopes);
  // Without a model from the import for these scopes, one is built here from the recorded
  // operations.
  RegistryModel model = followed ? std::move(*followed) : RegistryModel(registry.ops, scopes);
  if (scenario.mode != Mode::Init) return model;
  const ModelKey* active = model.Find(scenario.key);
  const ModelValue* device = active == nullptr ? nullptr : RegistryModel::Value(*active, "Key");
  if (device == nullptr) return model;
  // The device key's path is itself registry data, so it is known only once the first model
  // exists. A model of both scopes then replaces the first, which covered the active key alone.
  return RegistryModel(registry.ops, {scenario.key, Utf16Text(device->data().data(), device->data().size())});
}

namespace {

bool SameOrUnder(const std::string& path, const std::string& root) {
  if (path.size() < root.size()) return false;
  // A longer path must go on with a backslash right after the root: `Drivers\Modem\Sub` is under
  // `Drivers\Modem`, but `Drivers\Modem2` is not. The size test above keeps this index and the
  // loop's within the path.
  if (path.size() > root.size() && path[root.size()] != '\\') return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    // Registry key names ignore case, so `drivers\MODEM` matches too; only ASCII letters are
    // folded.
    if (FoldAscii(path[i]) != FoldAscii(root[i])) return false;
  }
  return true;
}

// A key under another root whose path is one the run reads (or below it): there the platform
// engineer may have meant the local machine.
std::vector<regfile::Error> ForeignRootWarnings(const ImportedRegistry& registry,
                                                const RegistryModel& model,
                                                const Scenario& scenario) {
  // These roots must stay the same as the scopes ModelForRun chooses, or the warnings would speak
  // of keys the run does not read.
  std::vector<std::string> read{scenario.key};
  if (scenario.mode == Mode::Init) {
    const ModelKey* active = model.Find(scenario.key);
    const ModelValue* device = active == nullptr ? nullptr : RegistryModel::Value(*active, "Key");
    if (device != nullptr) read.push_back(Utf16Text(device->data().data(), device->data().size()));
  }
  std::vector<regfile::Error> out;
  for (const regfile::ForeignKey& key : registry.foreignKeys) {
    if (std::none_of(read.begin(), read.end(),
                     [&](const std::string& root) { return SameOrUnder(key.path, root); })) {
      continue;
    }
    out.emplace_back(key.where,
                     std::string(key.remove ? "delete of a key" : "key") + " under " + key.root +
                         " skipped" + (key.remove ? "" : " with its values") +
                         ": the driver reads only HKEY_LOCAL_MACHINE",
                     regfile::Severity::Warning, warning::kForeignRoot);
  }
  return out;
}

// A value set again in a later file than the one that set it first: the warning at the later one,
// a note at the one it replaced.
std::vector<regfile::Error> OverrideWarnings(const std::vector<regfile::Op>& ops) {
  // Runs parallel to `ops`: if over[5] is 2, the warning goes to operation 5 and its note to
  // operation 2.
  const std::vector<std::size_t> over = regfile::OverriddenOps(ops);
  std::vector<regfile::Error> out;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (over[i] == regfile::kNotOverriding) continue;
    const regfile::Op& op = ops[i];
    const regfile::Op& first = ops[over[i]];
    const std::string name = op.name.empty() ? "the default value" : "\"" + op.name + "\"";
    regfile::Error warning(op.where,
                           name + " of [HKEY_LOCAL_MACHINE\\" + op.key.str() +
                               "] set again: this file's value replaces the one " +
                               first.where.file.str() + " gave it",
                           regfile::Severity::Warning, warning::kOverride);
    warning.notes.emplace_back(first.where, "the value it replaces", regfile::Severity::Note);
    out.push_back(std::move(warning));
  }
  return out;
}

}  // namespace

std::vector<regfile::Error> RunWarnings(const ImportedRegistry& registry,
                                        const RegistryModel& model, const Scenario& scenario,
                                        const std::set<std::string>& disabled,
                                        regfile::SourceLines* sources) {
  std::vector<regfile::Error> out = registry.warnings;
  // Tested before the pass, so a disabled override warning costs no walk over the operations; the
  // other names are filtered at the end.
  if (disabled.count(warning::kOverride) == 0) {
    const std::vector<regfile::Error> overrides = OverrideWarnings(registry.ops);
    out.insert(out.end(), overrides.begin(), overrides.end());
  }
  if (!scenario.key.empty()) {  // `reg` runs nothing: the importer's warnings and overrides
    const std::vector<regfile::Error> foreign = ForeignRootWarnings(registry, model, scenario);
    out.insert(out.end(), foreign.begin(), foreign.end());
    const std::vector<regfile::Error> driver = DriverReadWarnings(model, scenario, sources);
    out.insert(out.end(), driver.begin(), driver.end());
  }
  // remove_if keeps the order of what stays, and a warning's notes go with it.
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](const regfile::Error& w) { return disabled.count(w.name) != 0; }),
            out.end());
  return out;
}

std::vector<Diagnostic> WarningsOnly(const std::vector<Diagnostic>& diagnostics) {
  std::vector<Diagnostic> out;
  for (const Diagnostic& d : diagnostics) {
    // Anything of another severity is dropped, not just notes; the rest keep their order.
    if (d.severity == regfile::Severity::Warning) out.push_back(d);
  }
  return out;
}

}  // namespace sim
