// `vexamf-sim COMMAND --help` is enough to use a command: each option with its argument once, the
// warning names, the scenario file's keys (or where they are listed) and the exit codes; and the
// README's section on the commands names the same options as the help does.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/diagnostics/catalogue.h"
#include "sim/input/scenario_file.h"
#include "sim_process.h"

namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kCommands = {"run",   "insert", "init", "enum",
                                            "sweep", "reg",    "tree"};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The long options ("--json") an option line of the help declares.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> out;
  std::istringstream lines(help);
  const std::regex name("--[a-z][a-z-]*");
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    const std::string declared = line.substr(0, line.find(' ', 2));  // "-D,--define"
    for (std::sregex_iterator it(declared.begin(), declared.end(), name), end; it != end; ++it) {
      if (it->str() != "--help") out.insert(it->str());
    }
  }
  return out;
}

std::string Help(const std::string& command) {
  const simtest::Outcome outcome = simtest::RunSim({command, "--help"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return outcome.out;
}

TEST(Help, ListsEachOptionWithItsArgumentOnce) {
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    const std::string help = Help(command);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      const std::string declared = line.substr(0, line.find("  ", 2));
      EXPECT_FALSE(Has(declared, " ...")) << line;
      EXPECT_FALSE(Has(declared, ":{")) << line;
      // A check's description is not shown after the argument's name ("--card PATH:PATH").
      EXPECT_FALSE(std::regex_search(declared, std::regex(" ([A-Z][A-Z.]*):\\1\\b"))) << line;
    }
    if (command != "sweep") {
      EXPECT_TRUE(Has(help, "  -D,--define NAME ")) << help;
    }
  }
  EXPECT_TRUE(Has(Help("run"), "  --fail OP:K[:RESULT]  ")) << Help("run");
  EXPECT_TRUE(Has(Help("run"), "(repeatable)"));
}

TEST(Help, NamesTheWarningsTheScenarioKeysAndTheExitCodes) {
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    const std::string help = Help(command);
    for (const sim::WarningKind& kind : sim::WarningCatalogue()) {
      EXPECT_TRUE(Has(help, std::string(" ") + kind.name + ",") ||
                  Has(help, std::string(" ") + kind.name + "\n"))
          << kind.name;
    }
    EXPECT_TRUE(Has(help, "\nExit status: 0")) << help;
    EXPECT_TRUE(Has(help, "2 bad\ninput") || Has(help, "2 bad input")) << help;
    if (command == "run" || command == "sweep") {
      for (const sim::ScenarioTable& table : sim::ScenarioTables()) {
        if (!table.name.empty()) {
          EXPECT_TRUE(Has(help, "\n  " + table.name + " ")) << table.name;
        }
        for (const std::string& key : table.keys) {
          EXPECT_TRUE(Has(help, " " + key + ",") || Has(help, " " + key + "\n") ||
                      Has(help, "[" + key))
              << key;
        }
      }
    }
    if (command == "init" || command == "enum") {
      EXPECT_TRUE(Has(help, "see 'vexamf-sim run --help'")) << help;
    }
  }
  EXPECT_TRUE(Has(Help("run"), "3 it returned null"));
  EXPECT_TRUE(Has(Help("sweep"), "4 when a run left something behind"));
}

// The README's "Commands" section, from its heading to the next one of its level.
std::string ReadmeCommands() {
  const std::string readme = simtest::ReadFile(fs::path(VEXAMF_SOURCE_DIR) / "README.md");
  const std::size_t from = readme.find("\n### Commands\n");
  EXPECT_NE(from, std::string::npos);
  const std::size_t to = readme.find("\n### ", from + 1);
  return readme.substr(from, to - from);
}

TEST(Help, TheReadmesCommandsSectionNamesTheOptionsTheHelpDoes) {
  const std::string section = ReadmeCommands();
  std::set<std::string> inHelp;
  for (const std::string& command : kCommands) {
    SCOPED_TRACE(command);
    for (const std::string& option : HelpOptions(Help(command))) {
      inHelp.insert(option);
      // The synopsis line of the command names it, or the text names it beside the command.
      EXPECT_TRUE(Has(section, option + " ") || Has(section, option + "]") ||
                  Has(section, option + "`") || Has(section, option + ",") ||
                  Has(section, option + "="))
          << option << " is in the help of " << command << " but not in the README";
    }
  }
  const std::regex name("--[a-z][a-z-]*[a-z]");
  for (std::sregex_iterator it(section.begin(), section.end(), name), end; it != end; ++it) {
    if (it->str() == "--help" || it->str() == "--version") continue;
    EXPECT_EQ(inHelp.count(it->str()), 1u) << it->str() << " is in the README but no help has it";
  }
}

}  // namespace
