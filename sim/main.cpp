// vexamf-sim: imports registry files, runs the driver's host library against them in the emulated
// OS, and reports what the driver did.
//
// Exit status: 0 the driver returned a context, 3 it returned null, 2 bad input (a registry,
// image or scenario file; nothing ran), 1 bad usage or a driver library that cannot be used, 4
// with --strict a warning, a child that did not start or a knob or fault that matched nothing.
// sweep: 0, or 4 when a run left something behind.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/input/key_argument.h"
#include "sim/input/command_line.h"
#include "sim/diagnostics/knob_warnings.h"
#include "sim/findings/origins.h"
#include "sim/input/bib_file.h"
#include "sim/diagnostics/input_error.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/reg_writer.h"
#include "sim/input/registry_import.h"
#include "sim/report/call_log_text.h"
#include "sim/report/svg_timeline.h"
#include "sim/report/json_report.h"
#include "sim/report/text_report.h"
#include "sim/run/run.h"
#include "sim/run/sweep.h"
#include "sim/report/sweep_report.h"
#include "sim/text/text_style.h"
#include "sim/diagnostics/registry_model.h"
#include "sim/diagnostics/run_warnings.h"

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
[[noreturn]] void ExitNow(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}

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

int Main(int argc, char** argv) {
  int exitCode = kUsage;
  std::optional<sim::Invocation> invocation;
  sim::ImportedRegistry registry;
  try {
    invocation = sim::ParseCommandLine(argc, argv, exitCode);
    if (!invocation) return exitCode;
    const sim::ImportSettings settings{invocation->encoding,
                                       sim::TextStyle::ForStderr().Colour()};
    registry = sim::ParseRegistryFiles(invocation->scenario.registry,
                                       invocation->scenario.defines, settings);
    if (!invocation->scenario.image.empty()) {
      sim::Image image = sim::ParseImageFiles(invocation->scenario.image,
                                              invocation->scenario.defines, settings);
      invocation->scenario.imageModules = image.Names();
      registry.warnings.insert(registry.warnings.end(), image.warnings.begin(),
                               image.warnings.end());
    }
  } catch (const sim::InputError& error) {
    std::cerr << error.what() << "\n";
    return kBadInput;
  }
  // On a large registry the warnings are worked out on a thread of their own while this one
  // loads the driver and sets up the emulated OS, which only read the imported registry too; on
  // a small one a thread costs more than it saves. They are shown before anything else the run
  // prints.
  const auto work = [&registry, &invocation, colour = sim::TextStyle::ForStderr().Colour()] {
    return Check(registry, *invocation, colour);
  };
  std::future<Checked> checking;
  try {
    checking = std::async(registry.ops.size() >= kOpsWorthAThread ? std::launch::async
                                                                  : std::launch::deferred,
                          work);
  } catch (const std::system_error&) {  // no thread to be had: worked out when first asked for
    checking = std::async(std::launch::deferred, work);
  }
  std::optional<Checked> checked;
  const auto checks = [&]() -> const Checked& {
    if (!checked) {
      checked.emplace(checking.get());
      std::cerr << checked->text;
    }
    return *checked;
  };
  if (invocation->printRegistry) {
    const bool warned = checks().warned;
    std::cout << regfile::WriteRegistry(registry.ops, invocation->provenance);
    return invocation->strict && warned ? kStrict : kContext;
  }

  const sim::Scenario& scenario = invocation->scenario;
  try {
    const sim::DriverLibrary driver(sim::FindDriverLibrary(invocation->driver));
    if (invocation->sweep) {
      const bool warned = checks().warned;
      const sim::SweepResult sweep = sim::Sweep(scenario, registry, driver, invocation->ops);
      if (invocation->json) {
        std::cout << sim::SweepJsonReport(sweep).dump(2) << "\n";
      } else {
        std::cout << sim::SweepTextReport(sweep, sim::TextStyle::ForStdout());
      }
      if (sweep.LeftAnything()) return kLeftBehind;
      return invocation->strict && warned ? kStrict : kContext;
    }
    sim::SetUpWorld(scenario, registry);
    const Checked& check = checks();
    if (!invocation->keyOption.empty()) {
      std::cerr << sim::KeyQuotingHint(invocation->keyOption, scenario.key);
    }
    // The log keeps every call only when it is to be shown.
    sim::ObservedRun observed = sim::RunObserved(scenario, driver, invocation->calls);
    sim::AddOrigins(observed.findings, registry, check.model);
    observed.findings.warnings = sim::WarningViews(check.warnings);
    const sim::RunRecord& run = observed.run;
    const sim::Findings& findings = observed.findings;
    if (!invocation->svg.empty()) {
      std::ofstream picture(invocation->svg, std::ios::binary | std::ios::trunc);
      picture << sim::SvgTimeline(run, findings);
      picture.close();
      if (!picture) {
        std::cerr << "vexamf-sim: cannot write " << invocation->svg << ": " << std::strerror(errno)
                  << "\n";
        hostos::Reset();
        return kUsage;
      }
    }
    for (const sim::KnobWarning& warning : findings.knobWarnings) {
      std::cerr << sim::KnobWarningText(warning) << "\n";
    }
    if (invocation->json) {
      // Written as it is serialised: a large report is not held a second time as one string.
      std::cout << std::setw(2) << sim::JsonReport(run, findings, invocation->calls) << "\n";
    } else {
      std::cout << sim::TextReport(run, findings, sim::TextStyle::ForStdout());
      if (invocation->calls) std::cout << sim::CallLogText();
    }
    if (invocation->strict && sim::NeedsAttention(findings)) ExitNow(kStrict);
    ExitNow(run.result ? kContext : kNull);
  } catch (const std::runtime_error& error) {
    if (checked || checking.valid()) checks();  // the warnings first, unless they were what failed
    std::cerr << "vexamf-sim: " << error.what() << "\n";
    return kUsage;
  }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
