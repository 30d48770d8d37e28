// The report's first lines: the outcome names the child of each filled slot, and a run that
// started nothing says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

// The outcome names the child each filled slot belongs to (the first eight, then a count), and a
// run that started nothing says so on the report's first line, though Enum's list is a list.
TEST(OutcomeLine, TheOutcomeNamesEachSlotsChildAndARunThatStartedNothingSaysSo) {
  std::string reg = "REGEDIT4\n[HKLM\\Drivers\\Card]\n";
  for (int i = 0; i < 10; ++i) {
    reg += "[HKLM\\Drivers\\Card\\Dev" + std::to_string(i) +
           "]\n\"Dll\"=\"d.dll\"\n\"Order\"=dword:" + std::to_string(i) + "\n" +
           (i == 1 ? "\"Flags\"=dword:4\n" : "");
  }
  const simtest::Outcome ten = simtest::RunSim({"enum", "-", "--key", "Drivers\\Card"}, {}, reg);
  ASSERT_EQ(ten.status, 0) << ten.err;
  EXPECT_TRUE(Has(ten.out, "Enum returned a list with 10 slots filled: Dev0 0x1001, Dev1 0 (no "
                           "device), Dev2 0x1002, Dev3 0x1003, Dev4 0x1004, Dev5 0x1005, Dev6 "
                           "0x1006, Dev7 0x1007 and 2 more.\n"))
      << ten.out;
  EXPECT_EQ(ten.out.substr(0, ten.out.find('\n')), "vexamf-sim enum Drivers\\Card");

  const std::string off =
      "REGEDIT4\n[HKLM\\Drivers\\Card\\Off]\n\"Dll\"=\"d.dll\"\n\"Flags\"=dword:4\n";
  const simtest::Outcome none = simtest::RunSim({"enum", "-", "--key", "Drivers\\Card"}, {}, off);
  EXPECT_EQ(none.status, 0) << "Enum returned a list: " << none.err;
  EXPECT_EQ(none.out.substr(0, none.out.find('\n')),
            "vexamf-sim enum Drivers\\Card: nothing started");
  EXPECT_TRUE(Has(none.out, "with 1 slot filled: Off 0 (no device).")) << none.out;
}

}  // namespace
