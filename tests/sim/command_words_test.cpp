// The command line's words: --version names the program and the JSON format; a mistyped command
// or option gets the closest name, or none when nothing is close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

TEST(CommandWords, VersionNamesTheProgramAndTheJsonFormat) {
  const simtest::Outcome outcome = simtest::RunSim({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("vexamf-sim ", 0), 0u) << outcome.out;
  EXPECT_TRUE(Has(outcome.out, "(JSON report format 3)\n")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

struct Mistyped {
  std::string name;
  std::vector<std::string> args;
  std::string hint;  // "" for none
};

TEST(CommandWords, AMistypedCommandOrOptionGetsTheClosestName) {
  const std::string scenario = "any.toml";  // the words are refused before any file is read
  const std::vector<Mistyped> cases = {
      {"command", {"swep", scenario}, "did you mean 'sweep'?"},
      {"swapped_letters", {"inti", "x.reg"}, "did you mean 'init'?"},
      {"option", {"run", scenario, "--jsn"}, "did you mean '--json'?"},
      {"option_with_value", {"run", scenario, "--fial=AllocBlock:1"}, "did you mean '--fail'?"},
      {"far_from_everything", {"frobnicate"}, ""},
      {"far_option", {"run", scenario, "--zzzzzzzz"}, ""},
  };
  for (const Mistyped& c : cases) {
    SCOPED_TRACE(c.name);
    const simtest::Outcome outcome = simtest::RunSim(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    if (c.hint.empty()) {
      EXPECT_FALSE(Has(outcome.err, "did you mean")) << outcome.err;
    } else {
      EXPECT_TRUE(Has(outcome.err, "vexamf-sim: " + c.hint + "\n") ||
                  Has(outcome.err, "; " + c.hint + "\n"))
          << outcome.err;
    }
  }
}

}  // namespace
