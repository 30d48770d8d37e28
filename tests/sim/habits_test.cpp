// The command line's habits, each shown on the built program: --version, ...
#include <gtest/gtest.h>

#include <string>

#include "sim_process.h"

namespace {

TEST(Habits, VersionNamesTheProgramAndTheJsonFormat) {
  const simtest::Outcome outcome = simtest::RunSim({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("vexamf-sim ", 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("(JSON report format 2)\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
