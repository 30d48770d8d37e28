// The command line's habits, each shown on the built program: --version; "did you mean"; run with
// -D, knobs and --fail over the scenario; '-' for standard input; the system's reason for a file
// that cannot be opened; key arguments with the root's name, and a hint when a shell ate the
// backslashes; the text call log; registry results by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

// Drives the simulator through simtest::RunSim, passing an argument list and, where a test needs
// them, a working directory and text for standard input, then checks the exit status, stdout and
// stderr that come back. Has takes the searched text first and the fragment second, so most checks
// pin a piece of wording and leave the rest of the report free to change. Where two runs must
// agree, their whole outputs are compared instead. No test leaves state for another, so they can
// run in any order. Statuses seen here are 0 for a finished run, 1 for refused arguments, 2 for
// unusable input and 3 for a key that was not found.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Habits, VersionNamesTheProgramAndTheJsonFormat) {
  const simtest::Outcome outcome = simtest::RunSim({"--version"});
  EXPECT_EQ(outcome.status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test; the version
  // number after the name is left open.
  EXPECT_EQ(outcome.out.rfind("vexamf-sim ", 0), 0u) << outcome.out;
  EXPECT_TRUE(Has(outcome.out, "(JSON report format 2)\n")) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

// One refused command line; an empty hint turns the check round, so that stderr must then contain
// no suggestion at all.
struct Mistyped {
  std::string name;
  std::vector<std::string> args;
  std::string hint;  // "" for none
};

TEST(Habits, AMistypedCommandOrOptionGetsTheClosestName) {
  const std::string scenario = "examples/modem-lan/scenario.toml";
  // The rows cover a dropped letter, two letters swapped, and an option joined to its value by
  // '=', where the suggestion names the option alone. The last two resemble no known name and must
  // not attract a guess.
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
    // Status 1 means the arguments themselves were refused; an input file that cannot be opened
    // gives 2 instead.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    if (c.hint.empty()) {
      EXPECT_FALSE(Has(outcome.err, "did you mean")) << outcome.err;
    } else {
      // The hint may be a line of its own after the program's name or the tail of the error
      // message after "; ". The newline in both forms makes it the last thing on its line.
      EXPECT_TRUE(Has(outcome.err, "vexamf-sim: " + c.hint + "\n") ||
                  Has(outcome.err, "; " + c.hint + "\n"))
          << outcome.err;
    }
  }
}

TEST(Habits, RunTakesDefinesKnobsAndFaultsOverTheScenario) {
  // The baseline shows that Modem is launched first when nothing is overridden. Without it,
  // Modem's absence from the second run would not prove that the define removed it.
  const simtest::Outcome plain = simtest::RunSim({"run", "examples/platform-image/scenario.toml"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_TRUE(Has(plain.out, "  1. Modem ")) << plain.out;
  // All overrides go into a single run, so the test also shows that they work together.
  const simtest::Outcome changed =
      simtest::RunSim({"run", "examples/platform-image/scenario.toml", "-D", "BSP_NOVEXAMODEM",
                       "--register", "0=0x11", "--fail-register", "22", "--module-exports",
                       "vexapwr.dll=PowerUpCard", "--fail", "StartDeviceWithParams:1"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_FALSE(Has(changed.out, "\\Modem")) << "IF BSP_NOVEXAMODEM ! left it out";
  EXPECT_TRUE(Has(changed.out, "COR_FN0      offset 0   0x11\n")) << changed.out;
  // Register 22 fails because of the command line and register 21, below, because of the scenario:
  // --fail-register adds to the scenario's list and does not replace it.
  EXPECT_TRUE(Has(changed.out,
                  "IOBASE1_FN1  offset 22  0x41  access failed: 0x41 is the value the driver "
                  "kept\n"))
      << changed.out;
  EXPECT_TRUE(Has(changed.out,
                  "IOBASE0_FN1  offset 21  0x41  access failed: 0x41 is the value the driver "
                  "kept\n"))
      << "the scenario's own failing register stays";
  EXPECT_TRUE(Has(changed.out, "  1. PowerSequencer  pass 1, order 0, library\n"))
      << "the library's exports replaced";
  // With Modem left out, the first StartDeviceWithParams call is Ethernet's, so fault number 1
  // lands there. The run still ends with 0, since one refused child does not fail the whole.
  EXPECT_TRUE(Has(changed.out, "Ethernet          start failed (injected)")) << changed.out;
  EXPECT_TRUE(Has(changed.out, "StartDeviceWithParams call 1 gives 0: fired")) << changed.out;
}

// The outcome names the child each filled slot belongs to (the first eight, then a count), and a
// run that started nothing says so on the report's first line, though Enum's list is a list.
TEST(Habits, TheOutcomeNamesEachSlotsChildAndARunThatStartedNothingSaysSo) {
  // Ten children, two more than the outcome line names, with Dev1 alone carrying Flags 4 so that
  // it fills a slot without a device. The .reg format reads dword digits as hexadecimal; the
  // orders stay in sequence because 0 to 9 mean the same in both bases.
  std::string reg = "REGEDIT4\n[HKLM\\Drivers\\Card]\n";
  for (int i = 0; i < 10; ++i) {
    reg += "[HKLM\\Drivers\\Card\\Dev" + std::to_string(i) +
           "]\n\"Dll\"=\"d.dll\"\n\"Order\"=dword:" + std::to_string(i) + "\n" +
           (i == 1 ? "\"Flags\"=dword:4\n" : "");
  }
  const simtest::Outcome ten = simtest::RunSim({"enum", "-", "--key", "Drivers\\Card"}, {}, reg);
  ASSERT_EQ(ten.status, 0) << ten.err;
  // A child without a device uses up no handle: Dev1 shows 0 and Dev2 gets 0x1002, the next after
  // Dev0's 0x1001. Eight names are printed and the other 10 - 8 = 2 are counted.
  EXPECT_TRUE(Has(ten.out, "Enum returned a list with 10 slots filled: Dev0 0x1001, Dev1 0 (no "
                           "device), Dev2 0x1002, Dev3 0x1003, Dev4 0x1004, Dev5 0x1005, Dev6 "
                           "0x1006, Dev7 0x1007 and 2 more.\n"))
      << ten.out;
  // The first line is compared whole, so a "nothing started" suffix here would fail the test.
  EXPECT_EQ(ten.out.substr(0, ten.out.find('\n')), "vexamf-sim enum Drivers\\Card");

  // The only child has Flags 4, so a list with one filled slot comes back although no device was
  // started.
  const std::string off =
      "REGEDIT4\n[HKLM\\Drivers\\Card\\Off]\n\"Dll\"=\"d.dll\"\n\"Flags\"=dword:4\n";
  const simtest::Outcome none = simtest::RunSim({"enum", "-", "--key", "Drivers\\Card"}, {}, off);
  EXPECT_EQ(none.status, 0) << "Enum returned a list: " << none.err;
  EXPECT_EQ(none.out.substr(0, none.out.find('\n')),
            "vexamf-sim enum Drivers\\Card: nothing started");
  EXPECT_TRUE(Has(none.out, "with 1 slot filled: Off 0 (no device).")) << none.out;
}

TEST(Habits, ADashReadsTheRegistryFileFromStandardInput) {
  const std::string card =
      simtest::ReadFile(std::string(VEXAMF_SOURCE_DIR) + "/examples/modem-lan/card.reg");
  const simtest::Outcome fromFile = simtest::RunSim(
      {"insert", "examples/modem-lan/card.reg", "--card", "Drivers\\PCMCIA\\VexaModemLan"});
  const simtest::Outcome fromStdin =
      simtest::RunSim({"insert", "-", "--card", "Drivers\\PCMCIA\\VexaModemLan"}, {}, card);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
  std::string named = fromStdin.out;  // origins cite the file as "<stdin>"
  // Only the 7 characters of "<stdin>" are replaced, so the colon and line number stay:
  // "<stdin>:20:" becomes "examples/modem-lan/card.reg:20:". The search restarts from the
  // beginning each time and ends because the replacement never contains the text searched for.
  for (std::size_t at; (at = named.find("<stdin>:")) != std::string::npos;) {
    named.replace(at, 7, "examples/modem-lan/card.reg");
  }
  EXPECT_TRUE(Has(fromStdin.out, "<stdin>:20: Modem")) << fromStdin.out;
  // Once the origins are renamed, the two reports must match byte for byte, so the source of the
  // text affects nothing else.
  EXPECT_EQ(named, fromFile.out);
  const simtest::Outcome bad =
      simtest::RunSim({"init", "-", "--active-key", "A"}, {}, std::string("REGEDIT4\n[oops\n"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("<stdin>:2:", 0), 0u) << bad.err;
  EXPECT_TRUE(Has(bad.err, "\n  [oops\n")) << "the line is shown, though stdin is read once\n"
                                           << bad.err;
  // Standard input can be read to its end only once, so a second '-' is refused as bad input.
  const simtest::Outcome twice = simtest::RunSim({"init", "-", "-", "--active-key", "A"}, {}, "");
  EXPECT_EQ(twice.status, 2);
  EXPECT_TRUE(Has(twice.err, "<stdin>: error: standard input is given twice")) << twice.err;
}

TEST(Habits, AFileThatCannotBeOpenedNamesTheSystemsReason) {
  const simtest::ScratchDir dir;
  // The file x is there only to make "sub" a directory, which gives a reason for failure other
  // than a missing file.
  simtest::WriteFile(dir.Path() / "sub" / "x", "");
  simtest::WriteFile(dir.Path() / "inc.reg", "REGEDIT4\n#include \"sub\"\n");
  // Each pair holds the arguments and a part of stderr. The reasons are the system's own error
  // texts, so these strings depend on the platform's wording.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"enum", "none.reg", "--key", "A"},
       "none.reg: error: cannot open file: No such file or directory"},
      {{"enum", "sub", "--key", "A"}, "sub: error: cannot open file: Is a directory"},
      {{"run", "none.toml"},
       "none.toml: error: expected a scenario file, but cannot open it: No such file or directory"},
  };
  for (const auto& [args, reason] : cases) {
    const simtest::Outcome outcome = simtest::RunSim(args, dir.Path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(Has(outcome.err, reason)) << outcome.err;
  }
  // An include that cannot be opened is a warning with the reason, and the run goes on.
  const simtest::Outcome include = simtest::RunSim({"reg", "inc.reg"}, dir.Path());
  EXPECT_EQ(include.status, 0);
  EXPECT_TRUE(Has(include.err, "inc.reg:2:10: warning: #include \"sub\" skipped: cannot open the "
                               "file: Is a directory [-Wmissing-include]"))
      << include.err;
}

TEST(Habits, KeysTakeTheRootsNameAndAMissingBackslashGetsAHint) {
  const simtest::Outcome bare = simtest::RunSim(
      {"init", "examples/modem-lan/card.reg", "--active-key", "Drivers\\Active\\12"});
  // The loop variable is a std::string, not a const char*, so that + below joins text. The
  // lower-case entry shows that the root's name is matched without regard to case.
  for (const std::string prefix : {"HKEY_LOCAL_MACHINE\\", "HKLM\\", "hklm\\"}) {
    const simtest::Outcome named = simtest::RunSim(
        {"init", "examples/modem-lan/card.reg", "--active-key", prefix + "Drivers\\Active\\12"});
    EXPECT_EQ(named.out, bare.out) << prefix;
    EXPECT_EQ(named.err, "");
  }
  // This is what the program receives when a shell removes the backslashes from an unquoted
  // Drivers\PCMCIA\VexaModemLan.
  const simtest::Outcome eaten = simtest::RunSim(
      {"enum", "examples/modem-lan/card.reg", "--key", "DriversPCMCIAVexaModemLan"});
  EXPECT_EQ(eaten.status, 3);
  EXPECT_TRUE(Has(eaten.err, "--key 'DriversPCMCIAVexaModemLan' names no key and has no '\\'"))
      << eaten.err;
  EXPECT_TRUE(Has(eaten.err, "single quotes")) << eaten.err;
  const simtest::Outcome missing =
      simtest::RunSim({"enum", "examples/modem-lan/card.reg", "--key", "Drivers\\Nothing"});
  EXPECT_EQ(missing.err, "") << "a path with a backslash needs no hint";
}

TEST(Habits, TheTextCallLogEscapesNamesTheRootAndShowsPointersInHex) {
  const simtest::Outcome outcome =
      simtest::RunSim({"run", "examples/modem-lan/scenario.toml", "--calls"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Cutting at the heading keeps the report above from satisfying the checks below. If the heading
  // is absent, find gives npos and substr throws, which also fails the test.
  const std::string log = outcome.out.substr(outcome.out.find("\nCall log (#K: "));
  // Backslashes in a name are printed singly, while the carriage return and newline in the next
  // check must appear as the visible characters \r\n.
  EXPECT_TRUE(Has(log, "RegOpenKeyEx(parent=HKEY_LOCAL_MACHINE, name=\"Drivers\\Active\\00\", "))
      << log;
  EXPECT_TRUE(Has(log, "text=\"GetCardHandle: RegQueryValueEx(Sckt) Val = 1\\r\\n\")")) << log;
  // Numbers count per operation, so LoadModule and CloseKey each have a #1. Pointer checks stop at
  // "0x" and leave the address open.
  EXPECT_TRUE(Has(log, "\n  #1   LoadModule(name=\"pcmcia.dll\") = 0x")) << log;
  EXPECT_TRUE(Has(log, "\n  #1   CloseKey(key=0x")) << log;
  EXPECT_TRUE(Has(log, "\n  #2   CloseKey(key=0x")) << log;
  EXPECT_TRUE(Has(log, "name=\"Dll\", ")) << log;
  EXPECT_FALSE(Has(log, "\r")) << "no raw control characters";
}

// Each line's #K is what --fail OP:K takes: failing the call a line names marks that very line.
TEST(Habits, TheCallLogNumbersEachCallAsFailCountsThem) {
  const simtest::Outcome plain =
      simtest::RunSim({"run", "examples/modem-lan/scenario.toml", "--calls"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The third RegQueryValueEx call is taken from an undisturbed run, then the same number is given
  // to --fail with result 5.
  const std::size_t at = plain.out.find("  #3   RegQueryValueEx(");
  ASSERT_NE(at, std::string::npos) << plain.out;
  const std::string line = plain.out.substr(at, plain.out.find('\n', at) - at);
  const simtest::Outcome failed = simtest::RunSim(
      {"run", "examples/modem-lan/scenario.toml", "--calls", "--fail", "RegQueryValueEx:3:5"});
  // The same call (its number, key and value name), now failed.
  const std::string call = line.substr(0, line.find('"', line.find("name=\"") + 6) + 1);
  // The text searched for ends at the closing quote of the value name; the + 6 steps over name="
  // to reach it. What follows is left out because the injected failure changes the result.
  const std::size_t found = failed.out.find(call);
  ASSERT_NE(found, std::string::npos) << call << "\n" << failed.out;
  const std::string again = failed.out.substr(found, failed.out.find('\n', found) - found);
  const std::string failure = ") = 5 (access denied), injected";
  // An ends-with test. The size check must come first: on a shorter line the unsigned subtraction
  // would wrap and compare would throw.
  EXPECT_TRUE(again.size() > failure.size() &&
              again.compare(again.size() - failure.size(), failure.size(), failure) == 0)
      << again;
}

// The same error code 2 must be named both in the report's sentence and in the call log.
TEST(Habits, RegistryResultsAreNamedBesideTheirNumbers) {
  const simtest::Outcome outcome =
      simtest::RunSim({"enum", "examples/modem-lan/card.reg", "--key", "Drivers\\Gone", "--calls"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_TRUE(Has(outcome.out, "could not be opened (error 2: file not found)")) << outcome.out;
  EXPECT_TRUE(
      Has(outcome.out, "name=\"Drivers\\Gone\", options=0, access=0) = 2 (file not found)\n"))
      << outcome.out;
}

}  // namespace

namespace {

// One command line with its expected status and hint. The first entry of args is the value of
// --key, so it has to come before any option.
struct HintCase {
  std::string name;
  std::vector<std::string> args;  // after "enum card.reg --key"
  int status;
  std::string hint;  // a part of stderr
};

// A mistake likely on the command line gets a hint at what was meant.
TEST(Habits, LikelyMistakesGetAHintAtWhatWasMeant) {
  // Only Child has a section, yet Drivers\Card counts as a key because it is on Child's path.
  const std::string card =
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n\"Dll\"=\"child.dll\"\n";
  // Misspelt warnings and fault operations stop the run with 1, whereas a misspelt library is
  // known only after the run and leaves status 0. Drivers/Card gets a full suggestion since its
  // backslash form exists; Drivers/Nowhere gets just the rule about separators. The same rows
  // stand in hints_test.cpp, so a change of wording has to be made in both.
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
