// Exit statuses and what goes to stderr: 0 a context, 3 null, 2 bad input with "file:line: what
// was expected" and no report, 1 bad usage. Bad files are written to a scratch directory and the
// program runs there, so the messages name them as the user gave them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

const std::string kCard =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\3]\n"
    "\"Key\"=\"Drivers\\\\Card\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n"
    "\"Order\"=dword:1\n"
    "\"Dll\"=\"child.dll\"\n";

// kCard with a misspelt name in the child, then enough other keys that the warnings are worked
// out on a thread of their own.
std::string LargeCardWithWarning() {
  std::string text = kCard + "\"Ordr\"=dword:2\n";
  // Each pass adds two lines, a key and its value, so the finished text has 6 + 1 + 60000 = 60007
  // lines. The names differ by their number, so no key is repeated.
  for (int i = 0; i < 30000; ++i) {
    text += "[HKEY_LOCAL_MACHINE\\Other\\k" + std::to_string(i) + "]\n\"V\"=dword:1\n";
  }
  return text;
}

// One run of the program and what it must produce. The rows fill the fields by position, so a
// field added or moved here has to be matched in each row of Cases().
struct ExitCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  // Maps a path relative to the scratch directory to the exact bytes of the file. A path may name
  // a subdirectory, as sub/s.toml does. An empty map leaves the directory without files, which the
  // rows about missing files rely on.
  std::map<std::string, std::string> files;  // written into the scratch directory
  // The arguments after the program's name, one string each, so no shell quoting applies and a
  // backslash in a key path needs only the C++ escape.
  std::vector<std::string> args;
  int status;
  // Only the first line is compared, so a row says nothing of what follows it, such as a source
  // excerpt or further warnings. The text carries no newline at its end.
  std::string err;  // the first line of stderr, exactly ("" for nothing at all)
  // In the table this is false exactly for statuses 1 and 2. Statuses 0, 3 and 4 come with a
  // report, so a null result or a strict failure still shows what the run did.
  bool report;      // a report on stdout
};

// The table is built on the first call and lives until the program ends. It reads kCard, which is
// initialised first because it is defined earlier in the same file.
const std::vector<ExitCase>& Cases() {
  // Positions in the messages count from 1. In bad_registry_file the third line is
  // "x"=dword:12345678 9: the digits fill columns 11 to 18, the blank is column 19, and the stray
  // 9 gives 3:20. Scenario keys stand in single quotes because TOML takes backslashes literally
  // there, while in double quotes they would start escapes. The row with sub/s.toml shows that a
  // registry file is looked up beside its scenario and named with that directory. The byte \xA9 on
  // its own is not valid UTF-8, which both encoding rows need.
  static const std::vector<ExitCase> cases = {
      {"context",
       {{"card.reg", kCard}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3"},
       0,
       "",
       true},
      {"enum_context",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\Card"},
       0,
       "",
       true},
      {"null_without_active_key",
       {{"card.reg", kCard}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\4"},
       3,
       "",
       true},
      {"null_enum_of_missing_key",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\None"},
       3,
       "",
       true},
      {"null_from_scenario",
       {{"card.reg", kCard},
        {"s.toml",
         "registry = [\"card.reg\"]\nkey = 'Drivers\\Active\\3'\n[[faults]]\nop = "
         "\"QueryKeyInfo\"\nat = 1\nresult = 5\n"}},
       {"run", "s.toml"},
       3,
       "",
       true},
      {"bad_registry_file",
       {{"card.reg", kCard},
        {"bad.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:12345678 9\n"}},
       {"init", "card.reg", "bad.reg", "--active-key", "Drivers\\Active\\3"},
       2,
       "bad.reg:3:20: error: dword: expected 1 to 8 hex digits",
       false},
      {"bad_registry_file_named_by_scenario",
       {{"sub/bad.reg", "[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:LOC_NAME\n"},
        {"sub/s.toml", "registry = [\"bad.reg\"]\nkey = 'A'\n"}},
       {"run", "sub/s.toml"},
       2,
       "sub/bad.reg:2:11: error: unresolved token LOC_NAME",
       false},
      {"missing_registry_file",
       {},
       {"enum", "none.reg", "--key", "A"},
       2,
       "none.reg: error: cannot open file: No such file or directory",
       false},
      {"scenario_unknown_key",
       {{"card.reg", kCard},
        {"s.toml",
         "registry = [\"card.reg\"]\nkey = 'Drivers\\Active\\3'\n\n[card]\nregister = {}\n"}},
       {"run", "s.toml"},
       2,
       "s.toml:5: error: unknown key 'register' in [card]; did you mean 'registers'?; expected "
       "one of: key, registers, "
       "failing_registers",
       false},
      {"scenario_wrong_type",
       {{"card.reg", kCard},
        {"s.toml", "registry = [\"card.reg\"]\nkey = 'Drivers\\Active\\3'\ndeinit = \"no\"\n"}},
       {"run", "s.toml"},
       2,
       "s.toml:3: error: deinit: expected true or false, found a string",
       false},
      {"scenario_not_toml",
       {{"s.toml", "registry = [\n"}},
       {"run", "s.toml"},
       2,
       "s.toml:1:14: error: Error while parsing array: encountered end-of-file",
       false},
      {"scenario_registry_file_missing",
       {{"s.toml", "key = 'A'\nregistry = [\"card.reg\"]\n"}},
       {"run", "s.toml"},
       2,
       "s.toml:2: error: registry: expected a readable file, but 'card.reg' is not one (No such "
       "file or directory)",
       false},
      {"scenario_missing",
       {},
       {"run", "s.toml"},
       2,
       "s.toml: error: expected a scenario file, but cannot open it: No such file or directory",
       false},
      {"no_command", {}, {}, 1, "vexamf-sim: A subcommand is required", false},
      {"unknown_command",
       {},
       {"start"},
       1,
       "vexamf-sim: 'start' is not a command (run, insert, init, enum, sweep, reg, tree)",
       false},
      {"init_without_active_key",
       {{"card.reg", kCard}},
       {"init", "card.reg"},
       1,
       "vexamf-sim: --active-key is required",
       false},
      {"bad_fault_syntax",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "A", "--fail", "AllocBlock"},
       1,
       "vexamf-sim: --fail: expected OP:K[:RESULT], got 'AllocBlock'",
       false},
      // --strict: exit 4 when anything is worth a look, and only then.
      {"strict_clean_run",
       {{"card.reg", kCard}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--strict"},
       0,
       "",
       true},
      {"strict_warning",
       {{"card.reg", kCard + "\"Ordr\"=dword:2\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--strict"},
       4,
       "card.reg:7:1: warning: \"Ordr\" is not read by the driver: did you mean \"Order\"? "
       "[-Wmisspelt-name]",
       true},
      {"warning_without_strict",
       {{"card.reg", kCard + "\"Ordr\"=dword:2\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3"},
       0,
       "card.reg:7:1: warning: \"Ordr\" is not read by the driver: did you mean \"Order\"? "
       "[-Wmisspelt-name]",
       true},
      {"strict_warning_switched_off",
       {{"card.reg", kCard + "\"Ordr\"=dword:2\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--strict", "-Wno-misspelt-name"},
       0,
       "",
       true},
      {"strict_child_did_not_start",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\Card", "--strict", "--fail-start",
        "Drivers\\Card\\Child"},
       4,
       "card.reg:4: strict: Child did not start: start made to fail (fail_start) [start_failed]; "
       "if that is meant, say so in [expect] not_started",
       true},
      {"strict_fault_never_reached",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\Card", "--strict", "--fail", "AllocBlock:99"},
       4,
       "warning: --fail AllocBlock:99: never reached: the run made 1 call of AllocBlock",
       true},
      {"fault_on_the_start_the_run_did_not_make",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\Card", "--fail", "StartDeviceWithParams:1"},
       0,
       "warning: --fail StartDeviceWithParams:1: never reached: the run made 0 calls of "
       "StartDeviceWithParams, but 1 call of StartDevice (did you mean StartDevice:1?)",
       true},
      {"strict_knob_matched_nothing",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "Drivers\\Card", "--strict", "--absent-module", "nothing.dll"},
       4,
       "warning: --absent-module nothing.dll: no load, by the driver or the device manager, "
       "named this library",
       true},
      {"unknown_warning_name",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "A", "-Wno-order"},
       1,
       "vexamf-sim: -W: expected -Wno-NAME (or -Woverride) with NAME one of value-type, "
       "misspelt-name, "
       "equal-order, regenum-missing, misplaced-value, long-name, library-flags, "
       "interface-type-missing, active-value-missing, if-case, "
       "define-override, define-twice, hash-comment, missing-include, unresolved-loc, "
       "unparsed-line, foreign-root, override, driver-not-in-image, empty-string-in-list, got "
       "-Wno-order",
       false},
      {"ansi_file_with_note",
       {{"card.reg", kCard + "; \xA9 2003\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3"},
       0,
       "card.reg: note: not valid UTF-8 and without a byte-order mark: read as Windows-1252",
       true},
      {"encoding_forced",
       {{"card.reg", kCard + "; \xA9 2003\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--encoding", "utf-8"},
       2,
       "card.reg:7: error: invalid UTF-8: expected UTF-8 text or UTF-16LE with byte-order mark",
       false},
      {"driver_library_missing",
       {{"card.reg", kCard}},
       {"enum", "card.reg", "--key", "A", "--driver", "/nonexistent/libvexamf_traced.so"},
       1,
       "vexamf-sim: cannot load the driver library /nonexistent/libvexamf_traced.so: "
       "/nonexistent/libvexamf_traced.so: cannot open shared object file: No such file or "
       "directory",
       false},
      // The warnings come first, whatever stops the run after them.
      {"warning_then_driver_library_missing",
       {{"card.reg", kCard + "\"Ordr\"=dword:2\n"}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--driver",
        "/nonexistent/libvexamf_traced.so"},
       1,
       "card.reg:7:1: warning: \"Ordr\" is not read by the driver: did you mean \"Order\"? "
       "[-Wmisspelt-name]",
       false},
      {"large_registry_warning_then_driver_library_missing",
       {{"card.reg", LargeCardWithWarning()}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3", "--driver",
        "/nonexistent/libvexamf_traced.so"},
       1,
       "card.reg:7:1: warning: \"Ordr\" is not read by the driver: did you mean \"Order\"? "
       "[-Wmisspelt-name]",
       false},
      {"large_registry_warning_then_report",
       {{"card.reg", LargeCardWithWarning()}},
       {"init", "card.reg", "--active-key", "Drivers\\Active\\3"},
       0,
       "card.reg:7:1: warning: \"Ordr\" is not read by the driver: did you mean \"Order\"? "
       "[-Wmisspelt-name]",
       true},
  };
  return cases;
}

// Carries no state of its own. It exists so that each row runs as a separate test, and a failing
// row neither stops nor hides the others.
class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

// The order matters: the files must exist before the program starts, and all checks read the one
// finished outcome. The checks are EXPECTs, so a wrong status still lets stderr and stdout be
// compared, which usually tells why the status was wrong.
TEST_P(ExitStatus, ReportsAndExitsAsDocumented) {
  const ExitCase& c = GetParam();
  // Made anew for each row, so a file written by one row cannot satisfy another that expects it to
  // be missing.
  const simtest::ScratchDir dir;
  for (const auto& [name, text] : c.files) simtest::WriteFile(dir.Path() / name, text);
  // The scratch directory is passed as the place to run in, which is why the rows can use bare
  // names such as card.reg and expect them unchanged in the messages.
  const simtest::Outcome outcome = simtest::RunSim(c.args, dir.Path());
  EXPECT_EQ(outcome.status, c.status);
  // Cuts stderr at its first newline. Without a newline, find gives npos and substr keeps the
  // whole text, so empty output compares equal to an empty expectation.
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.err);
  if (c.report) {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // stdout begins with the program's name and a blank. The rest of the report is not compared
    // here, but is printed when the check fails.
    EXPECT_EQ(outcome.out.rfind("vexamf-sim ", 0), 0u) << outcome.out;
  } else {
    EXPECT_EQ(outcome.out, "") << "nothing may run on bad input or usage";
  }
}

// Every bad line of every file, as compilers report them, and nothing run.
TEST(BadInput, EveryErrorOfEveryFileIsReported) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "a.reg", "[HKLM\\A]\n\"x\"=dword:0x8\n\"y\" = hex:x1\n");
  // The key lacks its closing bracket. The line has seven characters, so the bracket is expected
  // in column 8.
  simtest::WriteFile(dir.Path() / "b.reg", "[HKLM\\B\n");
  const simtest::Outcome outcome =
      simtest::RunSim({"enum", "a.reg", "b.reg", "--key", "A"}, dir.Path());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  // The whole of stderr is compared, so order and excerpts count too: files as given on the
  // command line, lines from top to bottom. Excerpts are indented by two blanks, which puts the
  // caret for column 11 after 12 blanks. Any extra warning would fail this test.
  EXPECT_EQ(outcome.err,
            "a.reg:2:11: error: dword: expected 1 to 8 hex digits\n"
            "  \"x\"=dword:0x8\n"
            "            ^\n"
            "  hint: drop the \"0x\": dword: takes the hex digits alone\n"
            "a.reg:3:11: error: hex: expected two hex digits\n"
            "  \"y\" = hex:x1\n"
            "            ^\n"
            "b.reg:1:8: error: expected ']' at end of key\n"
            "  [HKLM\\B\n"
            "         ^\n");
}

// ValuesIn copies the rows, and GetParam hands each test a reference to its copy. A new row in
// Cases() is picked up without any change here.
INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ExitCase>& row) {
                           // Names each test after its row instead of a bare index, so one row can
                           // be picked with a filter such as
                           // Cases/ExitStatus.ReportsAndExitsAsDocumented/context.
                           return row.param.name;
                         });

}  // namespace
