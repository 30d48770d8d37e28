/*
 * Shapes the help that CLI11 prints, in two separate passes over the declared commands. The first
 * rewrites the label of each option that takes a value, and must run once only, since it adds to
 * the descriptions. The second builds a footer for each command from the warning names, the
 * scenario file's tables where the command reads such a file, and a fixed text on exit codes. The
 * lists come from the catalogue and the scenario reader, so they follow changes there, while the
 * exit texts are kept by hand.
 */
#include "sim/input/help_text.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "sim/diagnostics/catalogue.h"
#include "sim/input/scenario_file.h"

namespace sim {
namespace {

// The limit for Wrapped only; the exit texts below are broken by hand.
constexpr std::size_t kWidth = 80;
constexpr std::size_t kKeyColumn = 20;  // the scenario keys, after their table's name

// words joined with ", ", broken into lines of at most kWidth columns, each after `indent`.
std::string Wrapped(const std::vector<std::string>& words, std::size_t indent) {
  std::string out;
  std::string line(indent, ' ');
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i] + (i + 1 < words.size() ? "," : "");
    // The 1 is the space before the word, and the word's comma counts too: a line of 70 takes 9
    // more characters to make 80, but not 10. A word too long for any line still gets one, without
    // an empty line before it.
    if (line.size() > indent && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
    }
    line += (line.size() > indent ? " " : "") + word;
  }
  // Without words this gives the indent alone, so there are always at least `indent` characters
  // for ScenarioKeysText to write over.
  return out + line + "\n";
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < list.size();) {
    std::size_t comma = list.find(", ", from);
    if (comma == std::string::npos) comma = list.size();
    out.push_back(list.substr(from, comma - from));
    // Steps over the comma and its space. After the last piece this lands past the end, which
    // stops the loop.
    from = comma + 2;
  }
  return out;
}

std::string WarningsText() {
  return "Warnings (-Wno-NAME switches one off):\n" + Wrapped(Split(WarningNames()), 2);
}

std::string ScenarioKeysText() {
  std::string out = "Scenario file keys (TOML; each is checked, and its knob overrides it):\n";
  const std::vector<ScenarioTable>& tables = ScenarioTables();
  for (const ScenarioTable& table : tables) {
    std::vector<std::string> keys;
    for (const std::string& key : table.keys) {
      // The top level's tables have lines of their own.
      bool isTable = false;
      for (const ScenarioTable& other : tables) {
        // Key "k" counts as a table if there is a "[k]", a "[[k]]" or any name starting with
        // "[k.".
        isTable = isTable || other.name == "[" + key + "]" || other.name == "[[" + key + "]]" ||
                  other.name.rfind("[" + key + ".", 0) == 0;
      }
      if (!isTable) keys.push_back(key);
    }
    const std::string name = table.name.empty() ? "top level" : table.name;
    std::string line = Wrapped(keys, kKeyColumn);
    // Overwrites as many characters as it puts in, so the keys stay in their column. A name may
    // have at most 17 characters to leave a space before them.
    line.replace(0, 2 + name.size(), "  " + name);
    out += line;
  }
  return out;
}

// Commands without a branch of their own (run, insert, init, enum) get the last text.
std::string ExitText(const std::string& command) {
  if (command == "reg") {
    return "Exit status: 0 the registry was printed; 4 with --strict after a warning; 2 bad\n"
           "input (nothing printed); 1 bad usage.";
  }
  if (command == "tree") {
    return "Exit status: 0 every file read; 2 bad input: a file did not read (each error on\n"
           "stderr); 1 bad usage.";
  }
  if (command == "sweep") {
    return "Exit status: 0; 4 when a run left something behind, or with --strict when the\n"
           "scenario's own run fails as run --strict judges it ([expect], warnings, ...); 2 bad\n"
           "input (nothing run); 1 bad usage or a driver library that cannot be loaded.";
  }
  return "Exit status: 0 the driver returned a context (also when no child started: that is\n"
         "what the device manager sees); 3 it returned null, or (insert) the card's driver\n"
         "did not start; 2 bad input (nothing run); 1 bad usage or a driver library that\n"
         "cannot be loaded; 4 with --strict: an expectation of [expect] broken, a warning, a\n"
         "child that did not start and is not expected not to, or a knob or fault that\n"
         "matched nothing, each cause on stderr as file:line: strict: ...";
}

std::string Footer(const std::string& command) {
  std::string out = WarningsText();
  if (command == "run" || command == "sweep") {
    out += ScenarioKeysText();
  } else if (command == "insert" || command == "init" || command == "enum") {
    out += "Each knob above is also a scenario file key: see 'vexamf-sim run --help'.\n";
  }
  return out + ExitText(command);
}

// "FILE.bib" once: without the " ..." CLI11 adds to a repeatable option or the list of values a
// check allows, which the type already names.
void TidyOption(CLI::Option& option) {
  if (option.get_type_size() == 0) return;  // a flag
  std::string label = option.get_type_name();
  // Cuts the list of allowed values a check appends: "NAME:{a,b}" becomes "NAME".
  const std::size_t check = label.rfind(":{");
  if (check != std::string::npos && label.back() == '}') label.erase(check);
  // CLI11 marks an option without an upper limit by this value from its detail namespace.
  const bool repeatable = option.get_expected_max() == CLI::detail::expected_max_vector_size;
  if (option.get_positional()) {
    if (repeatable) label += "...";
  } else if (repeatable) {
    option.description(option.get_description() + " (repeatable)");
  }
  // This text replaces everything CLI11 would show after the option's name, so "(required)" has to
  // be added by hand.
  option.option_text(label + (option.get_required() ? " (required)" : ""));
}

}  // namespace

void TidyOptions(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) {
    for (CLI::Option* option : command->get_options()) TidyOption(*option);
  }
}

void AddFooters(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) command->footer(Footer(command->get_name()));
}

}  // namespace sim
