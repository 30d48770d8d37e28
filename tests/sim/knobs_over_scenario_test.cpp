// run: -D, the knobs and --fail given on the command line apply over the scenario file's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

// A card whose power library lacks its entry, whose function 1 register 21 fails, and whose
// modem an IF block leaves out when NO_MODEM is defined.
constexpr char kCardReg[] = R"reg([HKEY_LOCAL_MACHINE\Drivers\Active\7]
"Key"="Drivers\\Card"
"Sckt"=hex:01,00

[HKEY_LOCAL_MACHINE\Drivers\Card]
"InterfaceType"=dword:8

[HKEY_LOCAL_MACHINE\Drivers\Card\Power]
"Order"=dword:0
"Dll"="pwr.dll"
"Entry"="PowerUp"

IF NO_MODEM !
[HKEY_LOCAL_MACHINE\Drivers\Card\Modem]
"Order"=dword:1
"Dll"="ser.dll"
ENDIF

[HKEY_LOCAL_MACHINE\Drivers\Card\Ethernet]
"Order"=dword:2
"Dll"="eth.dll"
)reg";

// Each setting here meets an option of the second run: register 0, the failing registers and the
// exports of pwr.dll. Those exports lack PowerUp, the Entry of the Power child, so that child
// fails until the command line replaces the list. The key stands in single quotes, where TOML
// leaves backslashes as they are.
constexpr char kScenario[] = R"(registry = ["card.reg"]
mode = "init"
key = 'Drivers\Active\7'
[card]
registers = { "0" = 0x41, "16" = 0x41 }
failing_registers = [21]
[modules."pwr.dll"]
exports = ["Other"]
)";

TEST(KnobsOverScenario, RunTakesDefinesKnobsAndFaultsOverTheScenario) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", kCardReg);
  simtest::WriteFile(dir.Path() / "scenario.toml", kScenario);
  // The scenario runs alone first, as the state to compare with: Modem is there to be left out,
  // and it is number 1 because Power, earlier in order, fails for want of its entry.
  const simtest::Outcome plain = simtest::RunSim({"run", "scenario.toml"}, dir.Path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_TRUE(Has(plain.out, "  1. Modem ")) << plain.out;
  ASSERT_TRUE(Has(plain.out, "no export PowerUp in pwr.dll")) << plain.out;
  const simtest::Outcome changed = simtest::RunSim(
      {"run", "scenario.toml", "-D", "NO_MODEM", "--register", "0=0x11", "--fail-register", "22",
       "--module-exports", "pwr.dll=PowerUp", "--fail", "StartDeviceWithParams:1"},
      dir.Path());
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_FALSE(Has(changed.out, "Modem")) << "IF NO_MODEM ! left it out";
  EXPECT_TRUE(Has(changed.out, "COR_FN0      offset 0   0x11\n")) << changed.out;
  EXPECT_TRUE(Has(changed.out,
                  "IOBASE1_FN1  offset 22  0x41  access failed: 0x41 is the value the driver "
                  "kept\n"))
      << changed.out;
  EXPECT_TRUE(Has(changed.out,
                  "IOBASE0_FN1  offset 21  0x41  access failed: 0x41 is the value the driver "
                  "kept\n"))
      << "the scenario's own failing register stays";
  // Power now takes number 1, the place Modem had in the plain run.
  EXPECT_TRUE(Has(changed.out, "  1. Power           pass 1, order 0, library\n"))
      << "the library's exports replaced";
  // Call 1 falls on Ethernet: Power is loaded as a library and Modem is left out, so no device
  // start comes before it.
  EXPECT_TRUE(Has(changed.out, "Ethernet          start failed (injected)")) << changed.out;
  EXPECT_TRUE(Has(changed.out, "StartDeviceWithParams call 1 gives 0: fired")) << changed.out;
}

}  // namespace
