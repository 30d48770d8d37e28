// Keys under the platform's other roots: a warning only where the run would read the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/diagnostics/registry_model.h"
#include "sim/diagnostics/run_warnings.h"
#include "sim/input/regfile/regfile.h"

namespace {

// Takes registry text through the parser, the model of the run and the warnings, in that order,
// without starting the program. The helper sets only the mode and the key of the scenario, then
// keeps the foreign-root warnings, so other warnings the tree may raise do not disturb the tests.
// The same tree is then judged for different modes and keys.
std::vector<std::string> ForeignRootWarnings(const std::string& text, sim::Mode mode,
                                             const std::string& key) {
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  sim::ImportedRegistry registry;
  registry.ops = parsed.ops;
  registry.foreignKeys = parsed.foreignKeys;
  sim::Scenario scenario;
  scenario.mode = mode;
  scenario.key = key;
  const sim::RegistryModel model = sim::ModelForRun(registry, scenario);
  std::vector<std::string> out;
  for (const regfile::Error& w : sim::RunWarnings(registry, model, scenario, {})) {
    if (w.name == "foreign-root") out.push_back(w.Text());
  }
  return out;
}

// The line numbers beside the text appear in the expected messages, so a line inserted here shifts
// them. CardTwo shares the beginning of Card's name but is a different key, and the lowercase
// delete must match Card all the same.
const char* const kTree =
    "[HKLM\\Drivers\\Active\\1]\n\"Key\"=\"Drivers\\\\PCMCIA\\\\Card\"\n"  // lines 1-2
    "[HKLM\\Drivers\\PCMCIA\\Card]\n"                                    // 3
    "[HKEY_CURRENT_USER\\Drivers\\PCMCIA\\Card\\Modem]\n\"Dll\"=\"m.dll\"\n"  // 4-5
    "[HKCR\\CLSID\\{1}]\n@=\"filter\"\n"                                  // 6-7
    "[-HKCU\\drivers\\pcmcia\\card]\n"                                    // 8
    "[HKCU\\Drivers\\PCMCIA\\CardTwo]\n";                                 // 9

TEST(ForeignRoot, WarnsOnlyWhereTheRunReadsThePath) {
  EXPECT_EQ(ForeignRootWarnings(kTree, sim::Mode::Init, "Drivers\\Active\\1"),
            (std::vector<std::string>{
                "t.reg:4: key under HKEY_CURRENT_USER skipped with its values: the driver reads "
                "only HKEY_LOCAL_MACHINE",
                "t.reg:8: delete of a key under HKCU skipped: the driver reads only "
                "HKEY_LOCAL_MACHINE"}));
  // Starting at the card itself gives the same two warnings as reaching it through the active
  // key's Key value.
  EXPECT_EQ(ForeignRootWarnings(kTree, sim::Mode::Enum, "Drivers\\PCMCIA\\Card").size(), 2u);
  EXPECT_EQ(ForeignRootWarnings(kTree, sim::Mode::Enum, "Drivers\\Other"),
            std::vector<std::string>{});
  // reg runs nothing: no key is read.
  EXPECT_EQ(ForeignRootWarnings(kTree, sim::Mode::Init, ""), std::vector<std::string>{});
}

}  // namespace
