// A file that cannot be opened is named with the system's reason: an error for a registry or
// scenario file, a warning for an include, after which the run goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

TEST(FileReasons, AFileThatCannotBeOpenedNamesTheSystemsReason) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "sub" / "x", "");
  simtest::WriteFile(dir.Path() / "inc.reg", "REGEDIT4\n#include \"sub\"\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"enum", "none.reg", "--key", "A"},
       "none.reg: error: cannot open file: No such file or directory"},
      {{"enum", "sub", "--key", "A"}, "sub: error: cannot open file: Is a directory"},
      {{"run", "none.toml"},
       "none.toml: error: expected a scenario file, but cannot open it: No such file or directory"},
      {{"run", "sub"}, "sub: error: expected a scenario file, but cannot open it: Is a directory"},
      // A file that opens and fails to read: the reason, and no line of a file never read.
      {{"run", "/proc/self/mem"},
       "/proc/self/mem: error: expected a scenario file, but cannot read it: Input/output error"},
  };
  for (const auto& [args, reason] : cases) {
    const simtest::Outcome outcome = simtest::RunSim(args, dir.Path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(Has(outcome.err, reason + "\n")) << outcome.err;
  }
  // An include that cannot be opened is a warning with the reason, and the run goes on.
  const simtest::Outcome include = simtest::RunSim({"reg", "inc.reg"}, dir.Path());
  EXPECT_EQ(include.status, 0);
  EXPECT_TRUE(Has(include.err, "inc.reg:2:10: warning: #include \"sub\" skipped: cannot open the "
                               "file: Is a directory [-Wmissing-include]"))
      << include.err;
}

}  // namespace
