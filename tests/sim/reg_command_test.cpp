// `vexamf-sim reg`: the registry as imported, written as one file that imports to the same
// registry, for every example.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../regfile/regfile_test_support.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario_file.h"
#include "sim_process.h"

namespace {
namespace fs = std::filesystem;

TEST(RegCommand, EveryExampleRoundTrips) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VEXAMF_SOURCE_DIR) / "examples")) {
    const fs::path scenarioFile = entry.path() / "scenario.toml";
    if (!fs::exists(scenarioFile)) continue;
    ++examples;
    SCOPED_TRACE(scenarioFile.string());
    const sim::Scenario scenario = sim::LoadScenarioFile(scenarioFile.string());
    const sim::ImportedRegistry imported =
        sim::ParseRegistryFiles(scenario.registry, scenario.defines);
    for (const bool provenance : {false, true}) {
      std::vector<std::string> args = {"reg"};
      args.insert(args.end(), scenario.registry.begin(), scenario.registry.end());
      for (const std::string& define : scenario.defines) {
        args.push_back("-D");
        args.push_back(define);
      }
      if (provenance) args.push_back("--provenance");
      const simtest::Outcome outcome = simtest::RunSim(args);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const regfile::Result again = regfile::ParseText(outcome.out, "out.reg", "/nonexistent", {});
      ASSERT_FALSE(again.error) << again.error->Text() << "\n" << outcome.out;
      EXPECT_EQ(regfile_test::State(again.ops), regfile_test::State(imported.ops));
      // Nothing of the image builder's dialect is left.
      EXPECT_EQ(outcome.out.find("$("), std::string::npos);
      EXPECT_EQ(outcome.out.find("#include"), std::string::npos);
    }
  }
  EXPECT_GE(examples, 2);
}

TEST(RegCommand, ProvenanceNamesFileLineAndIncludeChain) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "main.reg", "[HKLM\\A]\n#include \"sub.reg\"\n");
  simtest::WriteFile(dir.Path() / "sub.reg",
                     "\"v\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
                     "15,16,17,18,19,1a,1b,1c,1d,1e\n");
  const simtest::Outcome outcome = simtest::RunSim({"reg", "main.reg", "--provenance"}, dir.Path());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\A] ; main.reg:1:1\n"
            "\"v\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\ "
            "; sub.reg:1:1, included from main.reg:2\n"
            "  17,18,19,1a,1b,1c,1d,1e\n");
}

TEST(RegCommand, StrictFailsOnTheImportersWarnings) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "a.reg", "REGEDIT4\n#define X 1\n#define X 2\n[HKLM\\A]\n");
  const simtest::Outcome plain = simtest::RunSim({"reg", "a.reg"}, dir.Path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err.substr(0, plain.err.find('\n')),
            "a.reg:3:9: warning: X defined again with a different text (\"2\", was \"1\" at "
            "a.reg:2) [-Wdefine-twice]");
  EXPECT_EQ(simtest::RunSim({"reg", "a.reg", "--strict"}, dir.Path()).status, 4);
  EXPECT_EQ(simtest::RunSim({"reg", "a.reg", "--strict", "-Wno-define-twice"}, dir.Path()).status,
            0);
}

}  // namespace
