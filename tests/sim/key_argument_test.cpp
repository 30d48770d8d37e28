// Key arguments: a leading HKEY_LOCAL_MACHINE\ or HKLM\ (any case) is dropped, and a key that a
// shell stripped of its backslashes gets a hint on quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

// A device key with one child.
constexpr char kCardReg[] = R"reg(REGEDIT4
[HKEY_LOCAL_MACHINE\Drivers\Card\Modem]
"Dll"="ser.dll"
)reg";

TEST(KeyArgument, KeysTakeTheRootsNameAndAMissingBackslashGetsAHint) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", kCardReg);
  const simtest::Outcome bare =
      simtest::RunSim({"enum", "card.reg", "--key", "Drivers\\Card"}, dir.Path());
  ASSERT_EQ(bare.status, 0) << bare.err;
  for (const std::string prefix : {"HKEY_LOCAL_MACHINE\\", "HKLM\\", "hklm\\"}) {
    const simtest::Outcome named =
        simtest::RunSim({"enum", "card.reg", "--key", prefix + "Drivers\\Card"}, dir.Path());
    EXPECT_EQ(named.out, bare.out) << prefix;
    EXPECT_EQ(named.err, "");
  }
  const simtest::Outcome eaten =
      simtest::RunSim({"enum", "card.reg", "--key", "DriversCard"}, dir.Path());
  EXPECT_EQ(eaten.status, 3);
  EXPECT_TRUE(Has(eaten.err, "--key 'DriversCard' names no key and has no '\\'"))
      << eaten.err;
  EXPECT_TRUE(Has(eaten.err, "single quotes")) << eaten.err;
  const simtest::Outcome missing =
      simtest::RunSim({"enum", "card.reg", "--key", "Drivers\\Nothing"}, dir.Path());
  EXPECT_EQ(missing.err, "") << "a path with a backslash needs no hint";
}

}  // namespace
