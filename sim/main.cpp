// vexamf-sim: imports registry files, runs the driver's host library against them in the emulated
// OS, and reports what the driver did.
//
// Exit status: 0 the driver returned a context, 3 it returned null, 2 bad input (a registry,
// image or scenario file; nothing ran), 1 bad usage or a driver library that cannot be used, 4
// with --strict a warning, a child that did not start or a knob or fault that matched nothing.
// sweep: 0, or 4 when a run left something behind. 5: the host ran out of memory. 6: standard
// output or standard error could not be written (a full disk, a file-size limit).
#include <cstdlib>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/diagnostics/input_error.h"
#include "sim/diagnostics/knob_warnings.h"
#include "sim/diagnostics/registry_model.h"
#include "sim/diagnostics/run_warnings.h"
#include "sim/findings/analyse.h"
#include "sim/findings/origins.h"
#include "sim/findings/strict_gate.h"
#include "sim/input/bib_file.h"
#include "sim/input/command_line.h"
#include "sim/input/key_argument.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/reg_writer.h"
#include "sim/input/registry_import.h"
#include "sim/report/brief_report.h"
#include "sim/report/call_log_text.h"
#include "sim/report/json_errors.h"
#include "sim/report/json_report.h"
#include "sim/report/json_write.h"
#include "sim/report/output_files.h"
#include "sim/report/svg_timeline.h"
#include "sim/report/sweep_progress.h"
#include "sim/report/sweep_report.h"
#include "sim/report/text_report.h"
#include "sim/report/tree_report.h"
#include "sim/input/platform_tree.h"
#include "sim/run/out_of_memory.h"
#include "sim/run/run.h"
#include "sim/sweep/sweep.h"
#include "sim/text/text_style.h"

namespace {

constexpr int kContext = 0;
constexpr int kUsage = 1;
constexpr int kBadInput = 2;
constexpr int kNull = 3;
constexpr int kLeftBehind = 4;  // sweep: some failure point left something behind
constexpr int kStrict = 4;      // --strict: something worth a look

// Imported ops from which the warnings are worked out beside the set-up (a file of about 3 MB).
constexpr std::size_t kOpsWorthAThread = 50000;

// Ends the process once the report is out. Its memory goes back to the system whole: taking a
// large registry, the imported files and the findings apart piece by piece first takes longer
// than the run did. Nothing is left to point into the driver library either.
// Standard output and standard error are checked to their close: a report cut short by a full
// disk exits with its own status.
[[noreturn]] void ExitNow(int code) { std::_Exit(sim::FinishOutput(code)); }

// The warnings on the imported registry, the model of it they read (the children's origins read
// it too) and their text as standard error shows it.
struct Checked {
  sim::RegistryModel model;
  std::vector<regfile::Error> warnings;
  std::string text;
  bool warned = false;  // a warning among them, not only notes
};

Checked Check(const sim::ImportedRegistry& registry, const sim::Invocation& invocation,
              bool colour) {
  Checked out{sim::ModelForRun(registry, invocation.scenario), {}, {}, false};
  regfile::SourceLines sources(invocation.encoding);
  sources.Add(registry.sources);
  out.warnings = sim::RunWarnings(registry, out.model, invocation.scenario,
                                  invocation.disabledWarnings, &sources);
  for (const regfile::Error& warning : out.warnings) {
    out.text += regfile::RenderDiagnostic(warning, sources, colour);
    out.warned = out.warned || warning.severity == regfile::Severity::Warning;
  }
  return out;
}

// The warnings on the imported registry, worked out once and shown on standard error before
// anything else the run prints. On a large registry they are worked out on a thread of their own
// while this one loads the driver and sets up the emulated OS, which only read the imported
// registry too; on a small one a thread costs more than it saves.
class Warnings {
 public:
  Warnings(const sim::ImportedRegistry& registry, const sim::Invocation& invocation) {
    const auto work = [&registry, &invocation, colour = sim::TextStyle::ForStderr().Colour()] {
      return Check(registry, invocation, colour);
    };
    try {
      checking_ = std::async(registry.ops.size() >= kOpsWorthAThread ? std::launch::async
                                                                     : std::launch::deferred,
                             work);
    } catch (const std::system_error&) {  // no thread to be had: worked out when first asked for
      checking_ = std::async(std::launch::deferred, work);
    }
  }

  const Checked& Shown() {
    if (!checked_) {
      checked_.emplace(checking_.get());
      std::cerr << checked_->text;
    }
    return *checked_;
  }

  // Before an error: the warnings first, unless they were what failed.
  void ShowUnlessFailed() {
    if (checked_ || checking_.valid()) Shown();
  }

 private:
  std::future<Checked> checking_;
  std::optional<Checked> checked_;
};

// The registry files, and the image's module list when one is given. Throws InputError.
// How the command line says platform files are read; the environment is the process's own.
sim::ImportSettings SettingsOf(const sim::Invocation& invocation) {
  sim::ImportSettings settings;
  settings.encoding = invocation.encoding;
  settings.fileEncodings = invocation.fileEncodings;
  settings.colour = sim::TextStyle::ForStderr().Colour();
  settings.undefines = invocation.undefines;
  settings.includeDirs = invocation.includeDirs;
  settings.stringDirs = invocation.stringDirs;
  settings.environment = sim::ProcessEnvironment();
  return settings;
}

sim::ImportedRegistry Import(sim::Invocation& invocation, std::vector<regfile::Op>* kept) {
  sim::ImportSettings settings = SettingsOf(invocation);
  // A run sets the registry up next: it is built while the files are read. `reg` shows the
  // ops alone, and a sweep sets up a registry for each of its points.
  settings.buildInHost = !invocation.printRegistry && !invocation.sweep;
  settings.modelScopes = sim::ScopesForRun(invocation.scenario);  // for the warnings
  sim::Scenario& scenario = invocation.scenario;
  sim::ImportedRegistry registry =
      sim::ParseRegistryFiles(scenario.registry, scenario.defines, settings, kept);
  if (!scenario.image.empty()) {
    sim::Image image = sim::ParseImageFiles(scenario.image, scenario.defines, settings);
    scenario.imageModules = image.Names();
    registry.warnings.insert(registry.warnings.end(), image.warnings.begin(),
                             image.warnings.end());
  }
  return registry;
}

// `tree`: each platform file under the folders, and whether it reads. Exit 2 when one does not.
int WalkTree(const sim::Invocation& invocation) {
  sim::ImportSettings settings = SettingsOf(invocation);
  const sim::TreeWalk walk =
      sim::WalkPlatformTree(invocation.treeRoots, invocation.scenario.defines, settings);
  regfile::SourceLines sources(invocation.encoding);
  sources.Add(walk.sources);
  bool failed = false;
  for (const regfile::Error& d : walk.diagnostics) {
    if (d.severity == regfile::Severity::Error) failed = true;
    const bool shown = d.severity == regfile::Severity::Error ||
                       (invocation.treeWarnings &&
                        invocation.disabledWarnings.count(d.name) == 0);
    if (shown) std::cerr << regfile::RenderDiagnostic(d, sources, settings.colour);
  }
  std::cout << sim::TreeReport(walk);
  return failed ? kBadInput : kContext;
}

int PrintRegistry(const sim::Invocation& invocation, const sim::ImportedRegistry& registry,
                  Warnings& warnings) {
  const bool warned = warnings.Shown().warned;
  std::cout << regfile::WriteRegistry(
      registry.ops, invocation.provenance,
      invocation.desktop ? regfile::Dialect::Desktop : regfile::Dialect::Image);
  return invocation.strict && warned ? kStrict : kContext;
}

int SweepAndReport(const sim::Invocation& invocation, const sim::ImportedRegistry& registry,
                   const sim::DriverLibrary& driver, Warnings& warnings) {
  warnings.Shown();  // before the sweep's progress
  sim::SweepOptions options;
  options.ops = invocation.ops;
  options.maxPoints = invocation.maxPoints.value_or(sim::kDefaultMaxPoints);
  options.progress = sim::SweepProgressOnTerminal();
  const sim::SweepResult sweep = sim::Sweep(invocation.scenario, registry, driver, options);
  if (invocation.json) {
    sim::WriteJson(std::cout, sim::SweepJsonReport(sweep), 2);  // as it is serialised
    std::cout << "\n";
  } else {
    std::cout << sim::SweepTextReport(sweep, sim::TextStyle::ForStdout());
  }
  if (sweep.LeftAnything()) return kLeftBehind;
  if (!invocation.strict) return kContext;
  // The scenario's own run, judged as `run --strict` judges it: [expect] and the rest.
  sim::SetUpWorld(invocation.scenario, registry);
  sim::ObservedRun own = sim::RunObserved(invocation.scenario, driver, false);
  sim::AddOrigins(own.findings, registry, warnings.Shown().model);
  own.findings.warnings = sim::WarningsOnly(warnings.Shown().warnings);
  const std::vector<std::string> causes = sim::StrictCauses(invocation.scenario, own.findings);
  for (const std::string& cause : causes) std::cerr << cause << "\n";
  return causes.empty() ? kContext : kStrict;
}

// Every file the run read: none of them is overwritten by what it writes.
std::vector<std::string> InputFiles(const sim::Invocation& invocation,
                                    const sim::ImportedRegistry& registry) {
  std::vector<std::string> files = invocation.scenario.registry;
  files.insert(files.end(), invocation.scenario.image.begin(), invocation.scenario.image.end());
  if (!invocation.scenarioFile.empty()) files.push_back(invocation.scenarioFile);
  for (const regfile::SourceFile& source : registry.sources) files.push_back(source.file);
  return files;
}

// "-": to standard output, which then holds the picture alone.
bool WriteSvg(const sim::Invocation& invocation, const sim::ImportedRegistry& registry,
              const sim::ObservedRun& observed) {
  if (invocation.svg == "-") {
    std::cout << sim::SvgTimeline(observed.run, observed.findings);
    return true;
  }
  const std::string failed =
      sim::WriteWholeFile(invocation.svg, sim::SvgTimeline(observed.run, observed.findings),
                          InputFiles(invocation, registry));
  if (failed.empty()) return true;
  std::cerr << "vexamf-sim: " << failed << "\n";
  return false;
}

// The knobs' warnings on stderr, then the report on stdout, unless the picture is there already.
void Report(const sim::Invocation& invocation, const sim::ObservedRun& observed) {
  for (const sim::KnobWarning& warning : observed.findings.knobWarnings) {
    std::cerr << sim::KnobWarningText(warning) << "\n";
  }
  if (invocation.svg == "-") return;
  if (invocation.brief) {
    std::cout << sim::BriefReport(observed.run, observed.findings);
  } else if (invocation.json) {
    // Written as it is serialised: a large report is not held a second time as one string.
    sim::WriteJsonReport(std::cout, observed.run, observed.findings, invocation.calls);
    std::cout << "\n";
  } else {
    sim::WriteTextReport(std::cout, observed.run, observed.findings,
                         sim::TextStyle::ForStdout().WithFullValues(invocation.fullValues));
    if (invocation.calls) sim::WriteCallLogText(std::cout, observed.findings);
  }
}

int RunAndReport(const sim::Invocation& invocation, const sim::ImportedRegistry& registry,
                 const sim::DriverLibrary& driver, Warnings& warnings) {
  const sim::Scenario& scenario = invocation.scenario;
  sim::SetUpWorld(scenario, registry);
  const Checked& check = warnings.Shown();
  if (!invocation.keyOption.empty()) {
    std::cerr << sim::KeyQuotingHint(invocation.keyOption, scenario.key);
  }
  // The log keeps every call only when it is to be shown.
  sim::ObservedRun observed = sim::RunObserved(scenario, driver, invocation.calls);
  sim::AddOrigins(observed.findings, registry, check.model);
  observed.findings.warnings = sim::WarningsOnly(check.warnings);
  if (!invocation.svg.empty() && !WriteSvg(invocation, registry, observed)) {
    hostos::Reset();
    return kUsage;
  }
  Report(invocation, observed);
  if (invocation.strict) {
    const std::vector<std::string> causes = sim::StrictCauses(scenario, observed.findings);
    for (const std::string& cause : causes) std::cerr << cause << "\n";
    if (!causes.empty()) ExitNow(kStrict);
  }
  ExitNow(observed.run.result ? kContext : kNull);
}

// The command line names the option (before a "--").
bool AskedFor(int argc, char** argv, const std::string& option) {
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
    if (argv[i] == option) return true;
  }
  return false;
}

// The stages in order: the command line and the input files, the warnings on them, then the
// driver run (or the registry printed, or the sweep) and its report.
int Main(int argc, char** argv) {
  int exitCode = kUsage;
  std::optional<sim::Invocation> invocation;
  sim::ImportedRegistry registry;
  std::vector<regfile::Op> kept;  // reg: the keys of the files that read
  try {
    invocation = sim::ParseCommandLine(argc, argv, sim::kJsonFormat, exitCode);
    if (!invocation) return exitCode;
    if (!invocation->treeRoots.empty()) return WalkTree(*invocation);
    sim::CheckExpectations(invocation->scenario);
    registry = Import(*invocation, invocation->printRegistry ? &kept : nullptr);
  } catch (const sim::InputError& error) {
    // reg: an error in one file does not hide the keys of the files without one.
    if (invocation && invocation->printRegistry && !kept.empty()) {
      std::cout << regfile::WriteRegistry(
          kept, invocation->provenance,
          invocation->desktop ? regfile::Dialect::Desktop : regfile::Dialect::Image);
    }
    std::cerr << error.what() << "\n";
    // A scenario file is read with the command line: --json may not have been taken yet.
    const bool json = invocation ? invocation->json : AskedFor(argc, argv, "--json");
    if (json) std::cout << sim::ErrorsJson(error.errors(), error.warnings()).dump(2) << "\n";
    return kBadInput;
  }
  Warnings warnings(registry, *invocation);
  if (invocation->printRegistry) return PrintRegistry(*invocation, registry, warnings);
  try {
    const sim::DriverLibrary driver(sim::FindDriverLibrary(invocation->driver));
    if (invocation->sweep) return SweepAndReport(*invocation, registry, driver, warnings);
    return RunAndReport(*invocation, registry, driver, warnings);
  } catch (const std::runtime_error& error) {
    warnings.ShowUnlessFailed();
    std::cerr << "vexamf-sim: " << error.what() << "\n";
    return kUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  sim::StopOnOutOfMemory();
  sim::ReportFileSizeLimitAsAnError();
  sim::CheckStandardOutput();
  ExitNow(Main(argc, argv));
}
