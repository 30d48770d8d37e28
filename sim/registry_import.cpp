/*
 * Parses a list of registry files into one run of operations, which a separate call later replays
 * on the emulated registry. The files share one error budget, and a single bad file makes the
 * whole import throw. That throw comes before anything can be applied.
 */
#include "sim/registry_import.h"

#include "platform/host/host_os.h"
#include "sim/host_registry_sink.h"
#include "sim/input_error.h"
#include "sim/regfile/diagnostic_text.h"

namespace sim {

ImportedRegistry ParseRegistryFiles(const std::vector<std::string>& files,
                                    const std::set<std::string>& defines,
                                    const ImportSettings& settings) {
  ImportedRegistry out;
  std::vector<regfile::Error> errors;
  regfile::Options options;
  options.defines = defines;
  options.encoding = settings.encoding;
  const int cap = options.limits.errors;
  for (const std::string& file : files) {
    // A file may use only what earlier ones left: with a cap of 20 and 3 errors so far, it gets
    // 17.
    options.limits.errors = cap - static_cast<int>(errors.size());
    if (options.limits.errors <= 0) break;
    regfile::Result result = regfile::ParseFile(file, options);
    out.warnings.insert(out.warnings.end(), result.warnings.begin(), result.warnings.end());
    // A failed file adds no ops, but the loop goes on so that errors in later files are reported
    // too.
    if (result.error) {
      errors.insert(errors.end(), result.errors.begin(), result.errors.end());
      continue;
    }
    out.ops.insert(out.ops.end(), std::make_move_iterator(result.ops.begin()),
                   std::make_move_iterator(result.ops.end()));
  }
  if (!errors.empty()) {
    regfile::SourceLines sources(settings.encoding);
    std::string text;
    for (const regfile::Error& note : out.warnings) {
      // Only notes join the thrown text; other warnings are lost with `out`.
      if (note.severity == regfile::Severity::Note) {
        text += regfile::RenderDiagnostic(note, sources, settings.colour);
      }
    }
    for (const regfile::Error& error : errors) {
      text += regfile::RenderDiagnostic(error, sources, settings.colour);
    }
    if (errors.size() >= static_cast<std::size_t>(cap)) {
      text += "vexamf-sim: stopped after " + std::to_string(cap) + " errors\n";
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw InputError(text);
  }
  return out;
}

void ApplyToHost(const ImportedRegistry& registry) {
  HostRegistrySink sink;
  regfile::Apply(registry.ops, sink);
}

}  // namespace sim
