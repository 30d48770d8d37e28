/*
 * Declares command-line options that store raw texts and flags in a Knobs, then lays that Knobs
 * over a Scenario. CLI11 fills the fields while it parses; DefineOption and NotEmpty check values
 * at that point, while numbers and pairs stay text until ApplyKnobs parses them and throws under
 * the option's name. The options refer to the Knobs fields directly, so the Knobs must outlive the
 * parse. FromKnobs starts from a default Scenario, whereas ApplyKnobs also works over one that is
 * already filled.
 */
#include "sim/input/knob_options.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "sim/diagnostics/knob_warnings.h"
#include "sim/input/insert_entry.h"
#include "sim/input/key_argument.h"
#include "sim/input/knob_syntax.h"
#include "sim/input/platform_ops.h"
#include "sim/text/ascii.h"

namespace sim {

CLI::Option* Repeated(CLI::App& command, const std::string& name, const std::string& type,
                      std::vector<std::string>& into, const std::string& help) {
  // A CLI11 option bound to a vector goes on taking the words after it unless extra arguments are
  // turned off.
  return command.add_option(name, into, help)->allow_extra_args(false)->type_name(type);
}

CLI::Option* DefineOption(CLI::App& command, std::vector<std::string>& into,
                          const std::string& help) {
  return Repeated(command, "-D,--define", "NAME", into, help)
      ->check(CLI::Validator(
          [](const std::string& define) {
            // Without '=' the find gives npos and substr the whole text, so both forms share one
            // check. Blanks matter in the name only: "A=b c" passes, "A B=c" is refused.
            const std::string name = define.substr(0, define.find('='));
            if (!name.empty() && name.find_first_of(" \t") == std::string::npos)
              return std::string();
            return "expected NAME or NAME=text, with a NAME of no blanks, not '" + define + "'";
          },
          ""));
}

CLI::Option* NotEmpty(CLI::Option* option, const std::string& expected) {
  // CLI11 reads an empty result as a pass and other text as the error. The lambda holds its own
  // copy of expected, since it runs long after this function has returned.
  return option->check(CLI::Validator(
      [expected](const std::string& value) {
        return value.empty() ? "expected " + expected + ", not an empty text" : std::string();
      },
      std::string()));  // no description: help would show it after the type name (PATH:PATH)
}

void FileAndKeyOptions(CLI::App& command, Knobs& knobs, const std::string& keyOption,
                       const std::string& keyHelp) {
  // A name without dashes makes this a positional: it gathers the words that no option has
  // claimed.
  command
      .add_option("regfile", knobs.files, "registry files, imported in order ('-': standard input)")
      ->required()
      ->type_name("REGFILE");
  NotEmpty(command
               .add_option(keyOption, knobs.key,
                           keyHelp + " (a leading HKEY_LOCAL_MACHINE\\ or HKLM\\ is dropped)")
               ->required()
               ->type_name("PATH"),
           "a key path");
}

// Only binds options to fields. The socket, entries and noDeactivate fields get no option here,
// although ApplyKnobs honours them.
void KnobOptions(CLI::App& command, Knobs& knobs) {
  DefineOption(command, knobs.defines, "define NAME (or NAME=text) for IF blocks and $(NAME)");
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
  // This flag and its opposite have a field each, so that giving neither leaves the scenario's own
  // setting alone.
  command.add_flag("--require-deinit", knobs.requireDeinit,
                   "a device starts only when its library also has its deinit entry (the "
                   "default)");
  command.add_flag("--no-require-deinit", knobs.noRequireDeinit,
                   "a device whose library lacks its deinit entry starts too");
  Repeated(command, "--in-use", "NAME", knobs.namesInUse,
           "a device name the board already uses (\"COM1:\")");
  command.add_flag("--hnd-before-init", knobs.hndBeforeInit,
                   "write \"Hnd\" into the active key before the init entry runs (later "
                   "platforms; default: after it returned)");
  Repeated(command, "--fail", "OP:K[:RESULT]", knobs.faults,
           "the K-th call of OP gives RESULT (default 0)");
}

namespace {

// Being noreturn, it lets callers carry on after an error check without a return of their own.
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
  // Walks the texts in the order given and reports each key seen before, with its previous and its
  // new text. The newer text is then remembered, so a third occurrence is compared with the
  // second, not the first.
  const auto byKey = [&](const std::vector<std::string>& texts, const std::string& knob,
                         const std::function<std::string(const std::string&)>& keyOf) {
    std::map<std::string, std::string> seen;  // key -> the text that gave it
    for (const std::string& text : texts) {
      const std::string key = keyOf(text);
      // emplace leaves an existing entry as it was, so at->second is still the earlier text when
      // fresh is false.
      const auto [at, fresh] = seen.emplace(key, text);
      if (!fresh) NoteRepeat(out, knob, key, at->second, text);
      at->second = text;
    }
  };
  const auto beforeEquals = [](const std::string& text) { return text.substr(0, text.find('=')); };
  // Keyed by the parsed offset, so that 0x10=1 and 16=2 count as the same register. A text that
  // does not parse is its own key here and is left for ApplyKnobs to refuse.
  byKey(knobs.registers, "--register", [](const std::string& text) {
    std::uint32_t offset = 0;
    std::uint8_t value = 0;
    return ParseRegister(text, offset, value).empty() ? std::to_string(offset) : text;
  });
  byKey(knobs.moduleExports, "--module-exports", beforeEquals);
  byKey(knobs.initResults, "--init-result", beforeEquals);
  // Registry value names are one name in any case.
  byKey(knobs.entries, "--entry",
        [&](const std::string& text) { return FoldCase(beforeEquals(text)); });
  // The key is rebuilt from the parsed parts: OP:0x3 and OP:3:1 both become OP:3.
  byKey(knobs.faults, "--fail", [](const std::string& text) {
    FaultSetup fault;
    return ParseFault(text, fault).empty() ? fault.op + ":" + std::to_string(fault.at) : text;
  });
}

}  // namespace

// Repeats are noted before anything is applied. The scenario is then changed step by step, so
// after a throw it holds the knobs applied up to that point and should not be used.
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
    // The maximum passed to Number is what makes this narrowing lossless; the same holds for the
    // register offsets below.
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
  // Runs before the entry lists below: a library named by both knobs ends up present, with the
  // listed entries. The reset drops a list that the scenario may have given.
  for (const std::string& name : knobs.absentModules) {
    out.modules[name].present = false;
    out.modules[name].exports.reset();
  }
  for (const std::string& text : knobs.moduleExports) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
      Bad("--module-exports", "expected NAME=ENTRY[,ENTRY...], got '" + text + "'");
    std::vector<std::string> entries;
    // Empty pieces are skipped, so "NAME=A,,B" gives A and B. "NAME=" gives an empty list that is
    // still assigned: the library is present but has no entries.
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
    // Touches neither present nor exports, so a result can be combined with either knob above.
    ModuleSetup& setup = out.modules[text.substr(0, equals)];
    const std::uint64_t result = Number("--init-result", text.substr(equals + 1), 0xFFFFFFFFu);
    setup.initResult = result;
  }
  out.failStart.insert(out.failStart.end(), knobs.failStart.begin(), knobs.failStart.end());
  if (knobs.requireDeinit) out.requireDeinit = true;
  // Comes second, so it wins when both flags are given.
  if (knobs.noRequireDeinit) out.requireDeinit = false;
  for (const std::string& name : knobs.namesInUse) {
    const std::string problem = ParseDeviceName(name);
    if (!problem.empty()) Bad("--in-use", problem);
    out.namesInUse.push_back(name);
  }
  if (knobs.hndBeforeInit) out.hndBeforeInit = true;
  // An empty text means the knob was not given, which keeps the scenario's socket and function.
  if (!knobs.socket.empty()) {
    const std::string problem = ParseSocket(knobs.socket, out.socket, out.function);
    if (!problem.empty()) Bad("--socket", problem);
  }
  for (const std::string& text : knobs.entries) {
    InsertEntry entry;
    const std::string problem = ParseInsertEntry(text, entry);
    if (!problem.empty()) Bad("--entry", problem);
    // Replaces by name, so a knob overrides the scenario's entry and a later knob overrides an
    // earlier one.
    SetInsertEntry(out.insertEntries, std::move(entry));
  }
  for (const std::string& text : knobs.faults) {
    FaultSetup fault;
    const std::string error = ParseFault(text, fault);
    if (!error.empty()) Bad("--fail", error);
    // No knob name is passed, so a replacement goes unremarked here: repeats among the knobs were
    // already noted by RepeatedKnobs, and overriding the scenario is not one.
    AddFault(out, std::move(fault));
  }
}

// ApplyKnobs reads neither files nor key, so both are set here, and this is where the key loses
// its root name.
Scenario FromKnobs(const Knobs& knobs, Mode mode) {
  Scenario out;
  out.mode = mode;
  out.registry = knobs.files;
  out.key = KeyArgument(knobs.key);
  ApplyKnobs(knobs, out);
  return out;
}

}  // namespace sim
