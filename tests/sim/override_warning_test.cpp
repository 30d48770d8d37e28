// A value that a later file sets again: silent unless asked for (a platform tree does it on
// purpose all the time), then a warning at the later line with a note at the earlier one, and
// `reg --provenance` naming both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

constexpr char kShared[] =
    "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Card]\n\"Dll\"=\"vexamf.dll\"\n\"Order\"=dword:1\n";
constexpr char kBoard[] = "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Card]\n\"order\"=dword:2\n";

simtest::Outcome Reg(const std::vector<std::string>& extra) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "shared.reg", kShared);
  simtest::WriteFile(dir.Path() / "board.reg", kBoard);
  std::vector<std::string> args = {"reg", "shared.reg", "board.reg"};
  args.insert(args.end(), extra.begin(), extra.end());
  return simtest::RunSim(args, dir.Path());
}

TEST(OverrideWarning, IsOffUnlessAskedFor) {
  const simtest::Outcome plain = Reg({"--strict"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(Has(plain.err, "override")) << plain.err;
}

TEST(OverrideWarning, AskedForItCitesBothLines) {
  const simtest::Outcome asked = Reg({"-Woverride", "--strict"});
  EXPECT_EQ(asked.status, 4) << asked.err;
  EXPECT_TRUE(Has(asked.err,
                  "board.reg:2:1: warning: \"order\" of [HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Card] "
                  "set again: this file's value replaces the one shared.reg gave it [-Woverride]"))
      << asked.err;
  EXPECT_TRUE(Has(asked.err, "shared.reg:3:1: note: the value it replaces")) << asked.err;
  EXPECT_FALSE(Has(asked.err, "\"Dll\"")) << "a value set once is no override";
  // Switched on, then off again: the last switch holds.
  const simtest::Outcome off = Reg({"-Woverride", "-Wno-override", "--strict"});
  EXPECT_EQ(off.status, 0) << off.err;
}

TEST(OverrideWarning, ProvenanceNamesTheValueReplaced) {
  const simtest::Outcome reg = Reg({"--provenance"});
  ASSERT_EQ(reg.status, 0) << reg.err;
  EXPECT_TRUE(Has(reg.out, "\"order\"=dword:00000002 ; board.reg:2:1, over shared.reg:3:1\n"))
      << reg.out;
  EXPECT_TRUE(Has(reg.out, "\"Order\"=dword:00000001 ; shared.reg:3:1\n")) << reg.out;
}

}  // namespace
