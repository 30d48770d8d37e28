/*
 * Parses a run's registry files in the order given and gathers their ops, warnings, sources and
 * foreign keys in one ImportedRegistry. Errors are collected across the files and thrown together
 * as one InputError after the last, so a bad file does not hide the errors of later ones. Where
 * the settings ask for it, followers build the emulated OS's registry and the warnings' model
 * while parsing goes on, and TakeBuiltInHost and TakeModel later collect those results.
 * ApplyToHost instead applies the finished ops in a pass of its own.
 */
#include "sim/input/registry_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "platform/host/host_os.h"
#include "sim/input/host_registry_builder.h"
#include "sim/input/host_registry_sink.h"
#include "sim/input/ops_worker.h"
#include "sim/input/registry_model_builder.h"
#include "sim/diagnostics/input_error.h"
#include "sim/input/regfile/diagnostic_text.h"

namespace sim {
namespace {

// "-": the registry file on standard input, named "<stdin>" in messages; its includes are
// relative to the current directory. It can be read once.
regfile::Result ParseStandardInput(const regfile::Options& options, bool& taken) {
  const std::string name = "<stdin>";
  const auto failure = [&name](const std::string& message) {
    regfile::Result result;
    result.errors.push_back(regfile::Error{regfile::Location{name, 0}, message});
    return result;
  };
  if (taken) return failure("standard input is given twice");
  // Set before anything is read, so a second "-" fails even if this read does.
  taken = true;
  // A closed standard input is no empty file.
  if (::fcntl(STDIN_FILENO, F_GETFD) == -1) {
    return failure(std::string("cannot read standard input: ") + std::strerror(errno));
  }
  std::string text;
  char buffer[1 << 16];
  // The last, short read sets the fail state but still delivers bytes, hence the gcount test:
  // 70000 bytes come as 65536, then 4464, then 0, which ends the loop.
  while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
    // Checked after each chunk, so an endless input is held to at most one buffer beyond the
    // limit.
    if (text.size() > options.limits.fileBytes) {
      return failure("file is larger than " + std::to_string(options.limits.fileBytes) + " bytes");
    }
  }
  // Only bad() tells an error here, as plain end of input sets the fail bit too.
  if (std::cin.bad()) return failure("cannot read standard input");
  const regfile::SharedBytes bytes = regfile::HoldBytes(std::move(text));
  regfile::Result result =
      regfile::ParseText(*bytes, name, std::filesystem::current_path(), options);
  // Read once: its diagnostics show its lines from these bytes.
  result.sources.insert(result.sources.begin(), regfile::SourceFile{name, bytes, std::nullopt});
  return result;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ProcessEnvironment() {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // The first '=' splits the entry: "A=b=c" gives "A" and "b=c". Entries without a name are
    // dropped.
    if (equals == std::string::npos || equals == 0) continue;
    out.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return out;
}

regfile::Options PreprocessorOptions(const std::set<std::string>& defines,
                                     const ImportSettings& settings) {
  // The limits and the follower keep their defaults here; ParseRegistryFiles sets them.
  regfile::Options options;
  options.defines = defines;
  options.undefines = settings.undefines;
  options.environment = settings.environment;
  options.includeDirs.assign(settings.includeDirs.begin(), settings.includeDirs.end());
  options.stringDirs.assign(settings.stringDirs.begin(), settings.stringDirs.end());
  options.encoding = settings.encoding;
  options.fileEncodings = settings.fileEncodings;
  return options;
}

ImportedRegistry ParseRegistryFiles(const std::vector<std::string>& files,
                                    const std::set<std::string>& defines,
                                    const ImportSettings& settings,
                                    std::vector<regfile::Op>* kept) {
  ImportedRegistry out;
  std::vector<regfile::Error> errors;
  regfile::Options options = PreprocessorOptions(defines, settings);
  // Kept apart because the loop overwrites the limit: with a cap of 20 and 18 errors so far, the
  // next file is allowed 2.
  const int cap = options.limits.errors;
  bool stdinTaken = false;
  if (settings.buildInHost) {
    out.builder = std::make_shared<HostRegistryBuilder>();
    options.follower = &out.builder->Follower();
  }
  // Declared outside the block below because options.follower may point into it during the whole
  // loop.
  std::optional<OpsFollowers> both;
  if (!settings.modelScopes.empty()) {
    out.modelBuilder = std::make_shared<RegistryModelBuilder>(settings.modelScopes);
    regfile::OpsFollower& model = out.modelBuilder->Follower();
    options.follower = out.builder ? &both.emplace(out.builder->Follower(), model) : &model;
  }
  for (const std::string& file : files) {
    // Every file's first error is reported, however many the files before it had.
    options.limits.errors = std::max(1, cap - static_cast<int>(errors.size()));
    regfile::Result result =
        file == "-" ? ParseStandardInput(options, stdinTaken) : regfile::ParseFile(file, options);
    out.warnings.insert(out.warnings.end(), result.warnings.begin(), result.warnings.end());
    out.sources.insert(out.sources.end(), result.sources.begin(), result.sources.end());
    out.foreignKeys.insert(out.foreignKeys.end(), result.foreignKeys.begin(),
                           result.foreignKeys.end());
    if (!result.errors.empty()) {
      errors.insert(errors.end(), result.errors.begin(), result.errors.end());
      if (kept != nullptr) kept->insert(kept->end(), result.keptOps.begin(), result.keptOps.end());
      continue;
    }
    // Copied before the ops are moved on, or `kept` would receive emptied ones.
    if (kept != nullptr) kept->insert(kept->end(), result.ops.begin(), result.ops.end());
    if (out.ops.empty()) {
      // Moving the whole vector leaves its elements where they are, so followers may go on reading
      // them. The insert below moves each op and may reallocate out.ops, so it has to wait for
      // them.
      out.ops = std::move(result.ops);
    } else {
      // Before the ops they read move.
      if (out.builder) out.builder->Wait();
      if (out.modelBuilder) out.modelBuilder->Wait();
      out.ops.insert(out.ops.end(), std::make_move_iterator(result.ops.begin()),
                     std::make_move_iterator(result.ops.end()));
    }
  }
  if (!errors.empty()) {
    std::string text = DiagnosticsText(out.warnings, errors, settings, out.sources);
    if (errors.size() >= static_cast<std::size_t>(cap)) {
      text += "\nvexamf-sim: stopped after " + std::to_string(cap) + " errors";
    }
    throw InputError(text, errors, out.warnings);
  }
  return out;
}

std::string DiagnosticsText(const std::vector<regfile::Error>& warnings,
                            const std::vector<regfile::Error>& errors,
                            const ImportSettings& settings,
                            const std::vector<regfile::SourceFile>& files) {
  regfile::SourceLines sources(settings.encoding);
  sources.Add(files);
  std::string text;
  // Warnings that are not notes stay out of the text; an InputError carries them in its own list.
  for (const regfile::Error& note : warnings) {
    if (note.severity == regfile::Severity::Note) {
      text += regfile::RenderDiagnostic(note, sources, settings.colour);
    }
  }
  for (const regfile::Error& error : errors) {
    text += regfile::RenderDiagnostic(error, sources, settings.colour);
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool ImportedRegistry::TakeBuiltInHost() const {
  if (!builder) return false;
  const bool built = builder->Take();
  // Dropped whatever Take returned, so a second call gives false.
  builder.reset();
  return built;
}

std::optional<RegistryModel> ImportedRegistry::TakeModel(
    const std::vector<std::string>& scopes) const {
  // The scopes must match in order too. A mismatch leaves the builder in place for a later call
  // with the right ones.
  if (!modelBuilder || modelBuilder->Scopes() != scopes) return std::nullopt;
  std::optional<RegistryModel> model = modelBuilder->Take(ops);
  modelBuilder.reset();
  return model;
}

void ApplyToHost(const ImportedRegistry& registry) {
  HostRegistrySink sink;
  regfile::Apply(registry.ops, sink);
}

}  // namespace sim
