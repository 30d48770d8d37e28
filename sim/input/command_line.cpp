// Map: the shared output flags, the knobs that run, init and enum share (each one a key of the
// scenario file), then the subcommands; after parsing, the knob values are checked and applied to
// the Scenario (run: over the scenario file's). A mistyped command or option gets a suggestion.
#include "sim/input/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include "sim/findings/call_log_view.h"
#include "sim/input/key_argument.h"
#include "sim/text/suggest.h"
#include "sim/diagnostics/knob_warnings.h"
#include "sim/input/knob_syntax.h"
#include "sim/run/platform_ops.h"
#include "sim/report/json_report.h"
#include "sim/input/scenario_file.h"
#include "sim/diagnostics/catalogue.h"

namespace sim {
namespace {

struct Knobs {
  std::vector<std::string> files;
  std::vector<std::string> images;
  std::vector<std::string> defines;
  std::string key;
  bool realTime = false;
  bool noDeinit = false;
  bool noDeactivate = false;
  bool noCardServices = false;
  std::vector<std::string> missingExports;
  std::string refuseRegistration;
  std::vector<std::string> registers;
  std::vector<std::string> failingRegisters;
  std::vector<std::string> absentModules;
  std::vector<std::string> moduleExports;
  std::vector<std::string> initResults;
  std::vector<std::string> failStart;
  bool requireDeinit = false;
  std::vector<std::string> faults;
};

// --strict, -Wno-NAME and --encoding: every command that imports files takes them.
struct DiagnosticArgs {
  std::vector<std::string> switches;  // -W values
  std::string encoding;
};

void DiagnosticFlags(CLI::App& command, Invocation& out, DiagnosticArgs& args) {
  command.add_flag("--strict", out.strict,
                   "exit 4 after any warning, any child that did not start, or any knob or "
                   "fault that matched nothing");
  command.add_option("-W", args.switches, "no-NAME switches the warning NAME off")
      ->allow_extra_args(false)
      ->type_name("no-NAME");
  command.add_option("--encoding", args.encoding, "read registry files as this encoding")
      ->check(CLI::IsMember({"utf-8", "windows-1252", "utf-16le"}))
      ->type_name("utf-8|windows-1252|utf-16le");
}

void TakeDiagnosticArgs(const DiagnosticArgs& args, Invocation& out) {
  for (const std::string& value : args.switches) {
    const std::string name = value.rfind("no-", 0) == 0 ? value.substr(3) : std::string();
    if (!IsWarningName(name)) {
      throw CLI::ValidationError("-W", "expected -Wno-NAME with NAME one of " + WarningNames() +
                                           ", got -W" + value);
    }
    out.disabledWarnings.insert(name);
  }
  if (args.encoding == "utf-8") out.encoding = regfile::Encoding::Utf8;
  if (args.encoding == "windows-1252") out.encoding = regfile::Encoding::Windows1252;
  if (args.encoding == "utf-16le") out.encoding = regfile::Encoding::Utf16Le;
}

void OutputFlags(CLI::App& command, Invocation& out) {
  command.add_flag("--json", out.json, "print the JSON report instead of the text report");
  command.add_flag("--calls", out.calls, "add the whole call log (\"calls\" in JSON)");
  command.add_option("--svg", out.svg, "also draw the run's start as a timeline into FILE (SVG)")
      ->type_name("FILE");
  command
      .add_option("--driver", out.driver,
                  "the driver library to load (default: $VEXAMF_SIM_DRIVER, then the build's)")
      ->type_name("PATH");
}

// A repeatable option that takes one value per occurrence, so that it never swallows the registry
// files that follow it.
CLI::Option* Repeated(CLI::App& command, const std::string& name, const std::string& type,
                      std::vector<std::string>& into, const std::string& help) {
  return command.add_option(name, into, help)->allow_extra_args(false)->type_name(type);
}

void FileAndKeyOptions(CLI::App& command, Knobs& knobs, const std::string& keyOption,
                       const std::string& keyHelp) {
  command
      .add_option("regfile", knobs.files, "registry files, imported in order ('-': standard input)")
      ->required()
      ->type_name("REGFILE");
  command
      .add_option(keyOption, knobs.key,
                  keyHelp + " (a leading HKEY_LOCAL_MACHINE\\ or HKLM\\ is dropped)")
      ->required()
      ->type_name("PATH");
}

void KnobOptions(CLI::App& command, Knobs& knobs) {
  Repeated(command, "-D,--define", "NAME", knobs.defines,
           "define NAME (or NAME=text) for IF blocks and $(NAME)");
  Repeated(command, "--image", "FILE.bib", knobs.images,
           "the image's module list (.bib): only the files it lists exist for the loaders");
  command.add_flag("--real-time", knobs.realTime, "really wait when the driver waits");
  command.add_flag("--no-deinit", knobs.noDeinit, "do not call Deinit afterwards");
  command.add_flag("--no-card-services", knobs.noCardServices, "\"pcmcia.dll\" cannot be loaded");
  Repeated(command, "--missing-export", "NAME", knobs.missingExports,
           "leave this entry point out of \"pcmcia.dll\"");
  command
      .add_option("--refuse-registration", knobs.refuseRegistration,
                  "refuse Card Services client registration with this last-error code")
      ->type_name("CODE");
  Repeated(command, "--register", "OFF=VAL", knobs.registers,
           "this card register holds VAL (others read 0)");
  Repeated(command, "--fail-register", "OFF", knobs.failingRegisters,
           "accessing the register at OFF fails");
  Repeated(command, "--absent-module", "NAME", knobs.absentModules,
           "this child library cannot be loaded");
  Repeated(command, "--module-exports", "NAME=ENTRY,...", knobs.moduleExports,
           "the only entries this child library has");
  Repeated(command, "--init-result", "NAME=VALUE", knobs.initResults,
           "what a device child's init entry in this library returns (0: not started)");
  Repeated(command, "--fail-start", "KEY", knobs.failStart,
           "starting the device at this key gives 0 before anything is read");
  command.add_flag("--require-deinit", knobs.requireDeinit,
                   "a device starts only when its library also has its deinit entry");
  Repeated(command, "--fail", "OP:K[:RESULT]", knobs.faults,
           "the K-th call of OP gives RESULT (default 0)");
}

[[noreturn]] void Bad(const std::string& option, const std::string& message) {
  throw CLI::ValidationError(option, message);
}

std::uint64_t Number(const std::string& option, const std::string& text, std::uint64_t max) {
  std::uint64_t value = 0;
  const std::string error = ParseNumber(text, max, value);
  if (!error.empty()) Bad(option, error);
  return value;
}

// A knob given twice among these with different values: the last one counts, with a warning. A
// knob that overrides the scenario file's value is no repeat.
void RepeatedKnobs(const Knobs& knobs, std::vector<KnobWarning>& out) {
  const auto byKey = [&](const std::vector<std::string>& texts, const std::string& knob,
                         const std::function<std::string(const std::string&)>& keyOf) {
    std::map<std::string, std::string> seen;  // key -> the text that gave it
    for (const std::string& text : texts) {
      const std::string key = keyOf(text);
      const auto [at, fresh] = seen.emplace(key, text);
      if (!fresh) NoteRepeat(out, knob, key, at->second, text);
      at->second = text;
    }
  };
  const auto beforeEquals = [](const std::string& text) { return text.substr(0, text.find('=')); };
  byKey(knobs.registers, "--register", [](const std::string& text) {
    std::uint32_t offset = 0;
    std::uint8_t value = 0;
    return ParseRegister(text, offset, value).empty() ? std::to_string(offset) : text;
  });
  byKey(knobs.moduleExports, "--module-exports", beforeEquals);
  byKey(knobs.initResults, "--init-result", beforeEquals);
  byKey(knobs.faults, "--fail", [](const std::string& text) {
    FaultSetup fault;
    return ParseFault(text, fault).empty() ? fault.op + ":" + std::to_string(fault.at) : text;
  });
}

// The knobs given, over what out already holds: flags switch on, values replace (a register by
// its offset, a library by its name), lists grow.
void ApplyKnobs(const Knobs& knobs, Scenario& out) {
  RepeatedKnobs(knobs, out.knobWarnings);
  out.image.insert(out.image.end(), knobs.images.begin(), knobs.images.end());
  out.defines.insert(knobs.defines.begin(), knobs.defines.end());
  if (knobs.realTime) out.realTime = true;
  if (knobs.noDeinit) out.deinit = false;
  if (knobs.noDeactivate) out.deactivate = false;
  if (knobs.noCardServices) out.cardServicesPresent = false;
  for (const std::string& name : knobs.missingExports) {
    if (!IsCardServicesEntry(name))
      Bad("--missing-export", "'" + name + "' is not a Card Services entry point");
    out.missingExports.push_back(name);
  }
  if (!knobs.refuseRegistration.empty()) {
    out.refuseRegistration = static_cast<std::uint32_t>(
        Number("--refuse-registration", knobs.refuseRegistration, 0xFFFFFFFFu));
  }
  for (const std::string& text : knobs.registers) {
    std::uint32_t offset = 0;
    std::uint8_t value = 0;
    const std::string error = ParseRegister(text, offset, value);
    if (!error.empty()) Bad("--register", error);
    out.registers[offset] = value;
  }
  for (const std::string& text : knobs.failingRegisters) {
    out.failingRegisters.push_back(
        static_cast<std::uint32_t>(Number("--fail-register", text, 0xFFFFFFFFu)));
  }
  for (const std::string& name : knobs.absentModules) {
    out.modules[name].present = false;
    out.modules[name].exports.reset();
  }
  for (const std::string& text : knobs.moduleExports) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
      Bad("--module-exports", "expected NAME=ENTRY[,ENTRY...], got '" + text + "'");
    std::vector<std::string> entries;
    for (std::size_t from = equals + 1; from <= text.size();) {
      std::size_t comma = text.find(',', from);
      if (comma == std::string::npos) comma = text.size();
      if (comma > from) entries.push_back(text.substr(from, comma - from));
      from = comma + 1;
    }
    ModuleSetup& module = out.modules[text.substr(0, equals)];
    module.present = true;
    module.exports = std::move(entries);
  }
  for (const std::string& text : knobs.initResults) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
      Bad("--init-result", "expected NAME=VALUE, got '" + text + "'");
    ModuleSetup& setup = out.modules[text.substr(0, equals)];
    const std::uint64_t result = Number("--init-result", text.substr(equals + 1), 0xFFFFFFFFu);
    setup.initResult = result;
  }
  out.failStart.insert(out.failStart.end(), knobs.failStart.begin(), knobs.failStart.end());
  if (knobs.requireDeinit) out.requireDeinit = true;
  for (const std::string& text : knobs.faults) {
    FaultSetup fault;
    const std::string error = ParseFault(text, fault);
    if (!error.empty()) Bad("--fail", error);
    AddFault(out, std::move(fault));
  }
}

Scenario FromKnobs(const Knobs& knobs, Mode mode) {
  Scenario out;
  out.mode = mode;
  out.registry = knobs.files;
  out.key = KeyArgument(knobs.key);
  ApplyKnobs(knobs, out);
  return out;
}

// For a parse error: what the user most likely meant by the word the parser refused, as a line
// "vexamf-sim: did you mean ...?", or "".
std::string Suggestion(CLI::App& app, int argc, char** argv) {
  if (argc < 2) return "";
  std::vector<std::string> commands;
  CLI::App* command = nullptr;
  for (CLI::App* sub : app.get_subcommands({})) {
    commands.push_back(sub->get_name());
    if (sub->get_name() == argv[1]) command = sub;
  }
  const std::string first = argv[1];
  if (command == nullptr) {
    if (first.empty() || first[0] == '-') return "";
    const std::string closest = Closest(first, commands);
    std::string list;
    for (const std::string& name : commands) list += (list.empty() ? "" : ", ") + name;
    return "vexamf-sim: '" + first + "' is not a command (" + list + ")" +
           (closest.empty() ? "" : "; did you mean '" + closest + "'?") + "\n";
  }
  std::vector<std::string> options;
  for (const CLI::Option* option : command->get_options()) {
    for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
    for (const std::string& name : option->get_snames()) options.push_back("-" + name);
  }
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    word = word.substr(0, word.find('='));
    if (std::find(options.begin(), options.end(), word) != options.end()) continue;
    const std::string closest = Closest(word, options);
    if (!closest.empty()) return "vexamf-sim: did you mean '" + closest + "'?\n";
  }
  return "";
}

// "RegOpenKeyEx,AllocBlock": each one an operation a fault can be injected into.
std::vector<std::string> OperationList(const std::string& text) {
  std::vector<std::string> ops;
  for (std::size_t from = 0; from <= text.size() && !text.empty();) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    const std::string op = text.substr(from, comma - from);
    if (!IsFaultableOperation(op)) {
      std::vector<std::string> known = PlatformOperations();
      known.insert(known.end(), CardServicesEntries().begin(), CardServicesEntries().end());
      const std::string closest = Closest(op, known);
      Bad("--ops", "'" + op + "' is not a platform operation or Card Services entry" +
                       (closest.empty() ? "" : "; did you mean '" + closest + "'?"));
    }
    ops.push_back(op);
    from = comma + 1;
  }
  return ops;
}

}  // namespace

std::optional<Invocation> ParseCommandLine(int argc, char** argv, int& exitCode) {
  CLI::App app{
      "Runs the vexamf driver against your registry files and reports what it did.\n"
      "Exit status: 0 the driver returned a context, 3 it returned null, 2 bad input,\n"
      "1 bad usage, 4 (sweep) a failure point left something behind, or (--strict) a\n"
      "warning, a child that did not start, or a knob or fault that matched nothing.",
      "vexamf-sim"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", std::string("vexamf-sim ") + VEXAMF_VERSION +
                                        " (JSON report format " + std::to_string(kJsonFormat) +
                                        ")");
  Invocation out;
  std::string scenarioPath;
  Knobs runKnobs;
  Knobs initKnobs;
  Knobs enumKnobs;

  DiagnosticArgs diagnostics;
  CLI::App* run =
      app.add_subcommand("run", "run a scenario file (TOML); -D and the knobs given override it");
  run->add_option("scenario", scenarioPath, "the scenario file")->required();
  KnobOptions(*run, runKnobs);
  run->add_flag("--no-deactivate", runKnobs.noDeactivate,
                "enum: hand Enum no deactivate operation");
  OutputFlags(*run, out);

  CLI::App* init = app.add_subcommand("init", "call Init as the device manager does, then Deinit");
  FileAndKeyOptions(*init, initKnobs, "--active-key", "the active key handed to Init");
  KnobOptions(*init, initKnobs);
  OutputFlags(*init, out);

  CLI::App* enumerate = app.add_subcommand("enum", "call Enum on a key, then Deinit");
  FileAndKeyOptions(*enumerate, enumKnobs, "--key", "the key whose subkeys Enum loads");
  KnobOptions(*enumerate, enumKnobs);
  enumerate->add_flag("--no-deactivate", enumKnobs.noDeactivate,
                      "hand Enum no deactivate operation");
  OutputFlags(*enumerate, out);

  std::string sweepPath;
  std::string sweepOps;
  CLI::App* sweep = app.add_subcommand(
      "sweep", "run a scenario, then once for each failure point it reached; group the outcomes");
  sweep->add_option("scenario", sweepPath, "the scenario file")->required();
  sweep->add_option("--ops", sweepOps, "fail only these operations")->type_name("OP,...");
  sweep->add_flag("--json", out.json, "print the JSON report instead of the text report");
  sweep
      ->add_option("--driver", out.driver,
                   "the driver library to load (default: $VEXAMF_SIM_DRIVER, then the build's)")
      ->type_name("PATH");

  Knobs regKnobs;
  CLI::App* reg = app.add_subcommand(
      "reg", "print the registry as imported (after IF, #define, $(NAME), #include) as one file");
  reg->add_option("regfile", regKnobs.files, "registry files, imported in order")
      ->required()
      ->type_name("REGFILE");
  Repeated(*reg, "-D,--define", "NAME", regKnobs.defines,
           "define NAME (or NAME=text) for IF blocks and $(NAME)");
  reg->add_flag("--provenance", out.provenance, "add each line's origin as a ';' comment");
  for (CLI::App* command : {run, init, enumerate, reg, sweep}) DiagnosticFlags(*command, out, diagnostics);

  try {
    app.parse(argc, argv);
    TakeDiagnosticArgs(diagnostics, out);
    if (sweep->parsed()) {
      out.sweep = true;
      out.ops = OperationList(sweepOps);
      out.scenario = LoadScenarioFile(sweepPath);
    } else if (run->parsed()) {
      out.scenario = LoadScenarioFile(scenarioPath);
      ApplyKnobs(runKnobs, out.scenario);
    } else if (init->parsed()) {
      out.scenario = FromKnobs(initKnobs, Mode::Init);
      out.keyOption = "--active-key";
    } else if (reg->parsed()) {
      out.printRegistry = true;
      out.scenario.registry = regKnobs.files;
      out.scenario.defines.insert(regKnobs.defines.begin(), regKnobs.defines.end());
    } else {
      out.scenario = FromKnobs(enumKnobs, Mode::Enum);
      out.keyOption = "--key";
    }
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    const std::string suggestion = Suggestion(app, argc, argv);
    // An unknown command is best said as such, rather than as a missing one.
    const bool unknownCommand = suggestion.find("is not a command") != std::string::npos;
    if (!unknownCommand) std::cerr << "vexamf-sim: " << error.what() << "\n";
    std::cerr << suggestion
              << "Run 'vexamf-sim --help' or 'vexamf-sim COMMAND --help' for usage.\n";
    exitCode = 1;
    return std::nullopt;
  }
  return out;
}

}  // namespace sim
