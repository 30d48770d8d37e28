// The registry files of a run: all parsed first, so that a bad one stops the run before anything
// is set up; then applied to the emulated OS's registry in the order given.
#ifndef VEXAMF_SIM_INPUT_REGISTRY_IMPORT_H
#define VEXAMF_SIM_INPUT_REGISTRY_IMPORT_H

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/diagnostics/registry_model.h"
#include "sim/input/regfile/regfile.h"

namespace sim {

class HostRegistryBuilder;
class RegistryModelBuilder;

struct ImportedRegistry {
  std::vector<regfile::Op> ops;          // every file's, in order, each with its origin
  std::vector<regfile::Error> warnings;  // the importer's warnings and notes
  std::vector<regfile::SourceFile> sources;  // every file read, for the diagnostics' lines
  std::vector<regfile::ForeignKey> foreignKeys = {};  // keys under other roots, skipped
  // With ImportSettings::modelScopes: the warnings' model being built from these ops; with
  // ImportSettings::buildInHost: the emulated OS's registry. Last, so that they are done with
  // the ops before they go.
  mutable std::shared_ptr<RegistryModelBuilder> modelBuilder = nullptr;
  mutable std::shared_ptr<HostRegistryBuilder> builder = nullptr;
  // Once the registry is built: whether the emulated OS's registry holds these ops, applied to an
  // empty one, so that the run's set-up takes it as it is. True once at most: nothing may change
  // the registry between the import and then. The registry then holds the ops' long values in
  // place: these ops must outlive it (until hostos::Reset).
  bool TakeBuiltInHost() const;
  // The model of the keys at `scopes` built while the files were read, as RegistryModel(ops,
  // scopes) makes it: once, for the scopes ImportSettings::modelScopes named; none otherwise.
  std::optional<RegistryModel> TakeModel(const std::vector<std::string>& scopes) const;
};

struct ImportSettings {
  regfile::Encoding encoding = regfile::Encoding::Auto;
  std::map<std::string, regfile::Encoding> fileEncodings;  // --encoding FILE=ENC
  bool colour = false;  // colour in the diagnostics of an InputError
  std::vector<std::string> undefines;    // -U NAME
  std::vector<std::string> includeDirs;  // -I DIR, in order
  std::vector<std::string> stringDirs;   // --strings DIR
  // The build's environment (NAME, text); the process's own for the command line.
  std::vector<std::pair<std::string, std::string>> environment;
  // Apply the ops to the emulated OS's registry (emptied first) while the files are read, on a
  // thread of its own for a large file, for a run that sets the registry up next.
  bool buildInHost = false;
  // Build the warnings' model of the keys at these paths (RegistryModel) while the files are
  // read, on a thread of its own for a large file; none: no model.
  std::vector<std::string> modelScopes;
};

// The process's environment, as the build reads it.
std::vector<std::pair<std::string, std::string>> ProcessEnvironment();

// The preprocessor's options for `defines` (-D) and `settings`.
regfile::Options PreprocessorOptions(const std::set<std::string>& defines,
                                     const ImportSettings& settings);

// What an InputError says of a parse: the notes among `warnings` (the file read as
// Windows-1252, ...), then every error, each rendered as compilers do, without a final newline.
std::string DiagnosticsText(const std::vector<regfile::Error>& warnings,
                            const std::vector<regfile::Error>& errors,
                            const ImportSettings& settings,
                            const std::vector<regfile::SourceFile>& sources = {});

// Throws InputError with every error of every file (up to the importer's cap in all), each
// rendered as compilers do (regfile/diagnostic_text.h).
// `kept`, when given, receives (also when it throws) the ops of every file without an error.
ImportedRegistry ParseRegistryFiles(const std::vector<std::string>& files,
                                    const std::set<std::string>& defines,
                                    const ImportSettings& settings = {},
                                    std::vector<regfile::Op>* kept = nullptr);

// Into the emulated OS's registry (after hostos::Reset).
void ApplyToHost(const ImportedRegistry& registry);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_REGISTRY_IMPORT_H
