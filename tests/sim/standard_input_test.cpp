// '-' reads a registry file from standard input: the same run as from the file, its origins and
// errors citing "<stdin>", and standard input given once at most.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

using simtest::kCardReg;

TEST(StandardInput, ADashReadsTheRegistryFileFromStandardInput) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", kCardReg);
  const simtest::Outcome fromFile =
      simtest::RunSim({"init", "card.reg", "--active-key", "Drivers\\Active\\7"}, dir.Path());
  const simtest::Outcome fromStdin =
      simtest::RunSim({"init", "-", "--active-key", "Drivers\\Active\\7"}, dir.Path(), kCardReg);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  std::string named = fromStdin.out;  // origins cite the file as "<stdin>"
  for (std::size_t at; (at = named.find("<stdin>:")) != std::string::npos;) {
    named.replace(at, 7, "card.reg");
  }
  EXPECT_TRUE(Has(fromStdin.out, "<stdin>:6: Modem")) << fromStdin.out;
  EXPECT_EQ(named, fromFile.out);
  const simtest::Outcome bad =
      simtest::RunSim({"init", "-", "--active-key", "A"}, {}, std::string("REGEDIT4\n[oops\n"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("<stdin>:2:", 0), 0u) << bad.err;
  EXPECT_TRUE(Has(bad.err, "\n  [oops\n")) << "the line is shown, though stdin is read once\n"
                                           << bad.err;
  const simtest::Outcome twice = simtest::RunSim({"init", "-", "-", "--active-key", "A"}, {}, "");
  EXPECT_EQ(twice.status, 2);
  EXPECT_TRUE(Has(twice.err, "<stdin>: error: standard input is given twice")) << twice.err;
}

}  // namespace
