// A mistake likely on the command line gets a hint at what was meant: a warning's name, slashes
// in a key, a library knob or a fault's operation one edit away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

struct HintCase {
  std::string name;
  std::vector<std::string> args;  // after "enum card.reg --key"
  int status;
  std::string hint;  // a part of stderr
};

// A mistake likely on the command line gets a hint at what was meant.
TEST(Hints, LikelyMistakesGetAHintAtWhatWasMeant) {
  const std::string card =
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n\"Dll\"=\"child.dll\"\n";
  const std::vector<HintCase> cases = {
      {"warning_name_misspelt", {"Drivers\\Card", "-Wno-equal-orders"}, 1,
       "got -Wno-equal-orders; did you mean -Wno-equal-order?\n"},
      {"warning_name_without_no", {"Drivers\\Card", "-Wequal-order"}, 1,
       "got -Wequal-order; did you mean -Wno-equal-order?\n"},
      {"slashes_in_the_key", {"Drivers/Card"}, 3,
       "vexamf-sim: hint: --key 'Drivers/Card' names no key: registry paths are separated by "
       "'\\', not '/'; --key 'Drivers\\Card' names one\n"},
      {"slashes_naming_nothing", {"Drivers/Nowhere"}, 3,
       "registry paths are separated by '\\', not '/'\n"},
      {"module_misspelt", {"Drivers\\Card", "--absent-module", "chlid.dll"}, 0,
       "warning: --absent-module chlid.dll: no load, by the driver or the device manager, "
       "named this library; did you mean 'child.dll'?\n"},
      {"fault_operation_misspelt", {"Drivers\\Card", "--fail", "AllocBlok:1"}, 1,
       "unknown operation 'AllocBlok'; did you mean 'AllocBlock'?"},
      {"fault_operation_unlike_any", {"Drivers\\Card", "--fail", "Frobnicate:1"}, 1,
       "unknown operation 'Frobnicate'; the operations a fault can be put into: RegOpenKeyEx, "},
  };
  for (const HintCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"enum", "-", "--key"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const simtest::Outcome outcome = simtest::RunSim(args, {}, card);
    EXPECT_EQ(outcome.status, row.status) << outcome.err;
    EXPECT_TRUE(Has(outcome.err, row.hint)) << outcome.err;
  }
}

}  // namespace
