// Hostile inputs, each run as a user would run it within bounds on stack, memory and the files it
// may write: every one ends with a clear message and the exit status the README lists, never a
// crash, a silent abort or a report that looks whole when it is not. The inputs are small: a
// limit set here shows what a huge file would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/sanitizer.h"
#include "sim_process.h"

namespace {

using Files = std::map<std::string, std::string>;

std::string DeepKeyCard(int levels) {
  std::string path = "Drivers\\Deep";
  for (int i = 0; i < levels; ++i) path += "\\a";
  std::string escaped;
  for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=\"" + escaped +
         "\"\n[HKEY_LOCAL_MACHINE\\" + path + "\\Child]\n\"Dll\"=\"x.dll\"\n";
}

std::string CardWithValue(const std::string& value) {
  return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=\"Drivers\\\\Card\"\n"
         "\"Big\"=" +
         value +
         "\n\"RegenumParms\"=multi_sz:\"Big\"\n"
         "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n\"Dll\"=\"c.dll\"\n";
}

// text n times, separated.
std::string Repeated(const std::string& text, const std::string& separator, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i == 0 ? "" : separator) + text;
  return out;
}

// A 64 KiB value that "RegenumParms" names `names` times (1,000: the driver makes 64 MB of copies
// on the emulated heap, which the device would hold too), for each of `children` children.
std::string ManyNames(int children, int names = 1000) {
  std::string card =
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=\"Drivers\\\\Card\"\n"
      "\"Big\"=hex:" +
      Repeated("41", ",", 65536) + "\n\"RegenumParms\"=multi_sz:" + Repeated("\"Big\"", ",", names) +
      "\n";
  for (int i = 0; i < children; ++i) {
    card += "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child" + std::to_string(i) +
            "]\n\"Dll\"=\"c.dll\"\n\"Order\"=dword:" + std::to_string(i) + "\n";
  }
  return card;
}
// The driver's own copies and the program fit (about 140 MB of address space); one more copy of
// the value for each name and child, in any of the records or reports, would not.
constexpr std::size_t kManyNamesMemoryKiB = 200000;
constexpr std::size_t kManyNamesSanitizerMiB = 400;  // about 200 MB there, its shadow included
// A line or an object for each of the 20,000 parameters, not their data (1.3 GB for each child).
constexpr std::size_t kManyNamesReportBytes = 16 << 20;

const std::string kCard = CardWithValue("dword:1");

// A key with `count` subkeys that do not start (no "Dll"): a report of a line or more for each.
std::string ManySubkeys(int count) {
  std::string out = "REGEDIT4\n";
  for (int i = 0; i < count; ++i) {
    out += "[HKEY_LOCAL_MACHINE\\Drivers\\Many\\s" + std::to_string(i) + "]\n\"Order\"=dword:1\n";
  }
  return out;
}

const std::string kScenario = "registry = [\"card.reg\"]\nkey = 'Drivers\\Active\\12'\n";

struct HostileCase {
  std::string name;
  std::function<Files()> files;  // written into a scratch directory, where the program runs
  std::vector<std::string> args;
  simtest::Limits limits;
  int status;
  std::string errHas;  // a piece of stderr ("" for nothing asked)
  std::string shell;   // standard output's redirection: "" to a file the test reads, ">/dev/full"
  std::size_t maxOut = 1 << 20;  // bytes of stdout at most
  std::size_t maxErr = 1 << 16;  // bytes of stderr at most
  std::string outHas = "";       // a piece of stdout ("" for nothing asked)
};

// What would drive a terminal: an escape or a bell, a C1 control, a mark that reorders text.
bool DrivesATerminal(const std::string& text) {
  return text.find_first_of("\x1b\x07") != std::string::npos ||
         text.find("\u202e") != std::string::npos || text.find("\u2067") != std::string::npos ||
         text.find("\xc2\x9b") != std::string::npos;
}

std::string Escaping(const std::string& name, const std::string& dll) {
  return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=\"Drivers\\\\Card\"\n"
         "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\" +
         name + "]\n\"Dll\"=\"" + dll +
         "\"\n\"Entry\"=\"\x1b[31mRed\"\n\"Ordr\"=dword:1\n"
         "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Dev\u2067]\n\"Dll\"=\"\xc2\x9b"
         "2Jx.dll\"\n";
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      // A "Key" naming a device key thousands of levels deep: the driver gives up on the path's
      // length; the warnings' model and the emulated registry take no stack for each level.
      {"deep_key_init",
       [] {
         return Files{{"card.reg", DeepKeyCard(20000)}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {512, 0, 0},
       3,
       "",
       ""},
      {"deep_key_sweep",
       [] {
         return Files{{"card.reg", DeepKeyCard(20000)}, {"s.toml", kScenario}};
       },
       {"sweep", "s.toml"},
       {512, 0, 0},
       0,
       "",
       ""},
      // The host's memory runs out (an address-space limit): a message and exit 5.
      {"out_of_memory",
       [] {
         return Files{{"card.reg", CardWithValue("\"" + std::string(4000000, 'b') + "\"")}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {0, 60000, 0},
       5,
       "vexamf-sim: out of memory",
       ""},
      // Standard output that cannot take the report: a message and exit 6.
      {"stdout_full",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {},
       6,
       "vexamf-sim: cannot write standard output: No space left on device",
       ">/dev/full"},
      {"stdout_past_the_file_size_limit",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {0, 0, 1},
       6,
       "vexamf-sim: cannot write standard output: File too large",
       ">report.txt"},
      {"json_to_a_full_disk",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--json"},
       {},
       6,
       "vexamf-sim: cannot write standard output",
       ">/dev/full"},
      // Reports longer than a buffer of standard output, handed over in pieces of that size.
      {"long_report_to_a_full_disk",
       [] { return Files{{"many.reg", ManySubkeys(3000)}}; },
       {"enum", "many.reg", "--key", "Drivers\\Many"},
       {},
       6,
       "vexamf-sim: cannot write standard output: No space left on device",
       ">/dev/full"},
      {"long_json_to_a_full_disk",
       [] { return Files{{"many.reg", ManySubkeys(3000)}}; },
       {"enum", "many.reg", "--key", "Drivers\\Many", "--json"},
       {},
       6,
       "vexamf-sim: cannot write standard output: No space left on device",
       ">/dev/full"},
      {"version_to_a_full_disk", [] { return Files{}; }, {"--version"}, {}, 6, "", ">/dev/full"},
      // --svg never writes over one of the run's inputs, under any of its names.
      {"svg_over_a_registry_file",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--svg", "./card.reg"},
       {},
       1,
       "vexamf-sim: will not write ./card.reg: it is one of the run's input files (card.reg)",
       ""},
      {"svg_over_the_scenario",
       [] {
         return Files{{"card.reg", kCard}, {"s.toml", kScenario}};
       },
       {"run", "s.toml", "--svg", "s.toml"},
       {},
       1,
       "is one of the run's input files",
       ""},
      // Names, "Dll" and "Entry" with escape sequences and marks that reorder text: escaped in
      // the report and in the diagnostics, as the call log does.
      {"terminal_escapes_in_the_report",
       [] {
         return Files{{"card.reg", Escaping("\x1b[2JEvil\u202e", "\x1b]0;title\x07x.dll")}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--calls"},
       {},
       0,
       "did you mean \"Order\"?",
       ""},
      {"terminal_escapes_in_a_sweep",
       [] {
         return Files{{"card.reg", Escaping("\x1b[2JEvil", "\x1b]0;title\x07x.dll")},
                      {"s.toml", kScenario}};
       },
       {"sweep", "s.toml"},
       {},
       0,
       "",
       ""},
      {"terminal_escapes_in_an_error",
       [] {
         return Files{
             {"card.reg",
              "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\x1b[2J\u202e]\n\"\x1b]0;t\x07\"=dwrd:1\n"}};
       },
       {"init", "card.reg", "--active-key", "A"},
       {},
       2,
       "card.reg:3:",
       ""},
      {"terminal_escapes_in_a_scenario_error",
       [] {
         return Files{{"s.toml", "registry = [\"card.reg\"]\nkey = 'X'\n\x1b[2J = 1\n"}};
       },
       {"run", "s.toml"},
       {},
       2,
       "s.toml:3",
       ""},
      // A line of megabytes in a diagnostic is shown as the part around its column.
      {"a_long_line_in_an_error",
       [] {
         return Files{{"card.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:" +
                                       std::string(1000000, '1') + "\n"}};
       },
       {"init", "card.reg", "--active-key", "X"},
       {},
       2,
       "card.reg:3:11: error: dword: expected 1 to 8 hex digits",
       "",
       1 << 20,
       1024},
      {"a_long_line_with_the_error_far_right",
       [] {
         return Files{{"card.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"" +
                                       std::string(1000000, 'n') + "\"=dwrd:1\n"}};
       },
       {"init", "card.reg", "--active-key", "X"},
       {},
       2,
       "card.reg:3:",
       "",
       1 << 20,
       1024},
      // A "Key" of the wrong type: the warning says what the run then does, and the report
      // names the root it walked.
      {"key_of_the_wrong_type",
       [] {
         return Files{{"card.reg",
                       "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=dword:0\n"}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {},
       0,
       "the driver reads an empty path, so the device key is the HKEY_LOCAL_MACHINE root",
       "",
       1 << 20,
       1 << 16,
       "over the HKEY_LOCAL_MACHINE root)"},
      // One long value named a thousand times in "RegenumParms": the text report shows each
      // parameter's first bytes, size and digest, not the whole value a thousand times.
      {"a_long_value_handed_a_thousand_times",
       [] {
         std::string hex = "hex:41";
         for (int i = 1; i < 65536; ++i) hex += ",41";
         std::string names;
         for (int i = 0; i < 1000; ++i) names += i == 0 ? "\"Big\"" : ",\"Big\"";
         return Files{
             {"card.reg",
              "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n\"Key\"=\"Drivers\\\\Card\"\n"
              "\"Big\"=" +
                  hex + "\n\"RegenumParms\"=multi_sz:" + names +
                  "\n[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n\"Dll\"=\"c.dll\"\n"}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {},
       0,
       "",
       "",
       1 << 20,
       1 << 16,
       "65536 bytes in all, sha256 "},
      // The same value handed to ten children, within a bound on memory that the copies of
      // it in the device manager's records, the findings or the reports would pass: the data is
      // held once by each, and the JSON report gives it once.
      {"a_long_value_named_a_thousand_times_for_ten_children",
       [] { return Files{{"card.reg", ManyNames(10)}}; },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {0, kManyNamesMemoryKiB, 0, kManyNamesSanitizerMiB},
       0,
       "",
       "",
       kManyNamesReportBytes,
       1 << 16,
       "65536 bytes in all, sha256 "},
      {"a_long_value_named_a_thousand_times_for_ten_children_as_json",
       [] { return Files{{"card.reg", ManyNames(10)}}; },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--json"},
       {0, kManyNamesMemoryKiB, 0, kManyNamesSanitizerMiB},
       0,
       "",
       "",
       kManyNamesReportBytes,
       1 << 16,
       "\"values\": {\n    \""},
      // Each failure point of a sweep gives the list of parameters as far as it got: the groups
      // of outcomes hold the value's digest, not a copy of it for each parameter of each.
      {"a_long_value_named_a_hundred_times_swept",
       [] {
         return Files{{"card.reg", ManyNames(1, 100)}, {"s.toml", kScenario}};
       },
       {"sweep", "s.toml"},
       {0, kManyNamesMemoryKiB, 0, kManyNamesSanitizerMiB},
       0,
       "",
       "",
       kManyNamesReportBytes,
       1 << 16,
       "Big 65536 bytes, sha256 "},
      {"a_value_shown_whole_when_asked",
       [] {
         return Files{{"card.reg", CardWithValue("hex:" + Repeated("ab", ",", 300))}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--full-values"},
       {},
       0,
       "",
       "",
       1 << 20,
       1 << 16,
       "300 bytes " + Repeated("ab", " ", 300) + "\n"},
      {"a_value_cut_unless_asked",
       [] {
         return Files{{"card.reg", CardWithValue("hex:" + Repeated("ab", ",", 300))}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12"},
       {},
       0,
       "",
       "",
       1 << 20,
       1 << 16,
       "300 bytes " + Repeated("ab", " ", 64) + " ... (300 bytes in all, sha256 "},
      // Junk that was taken for something: each is refused with its reason.
      {"an_empty_svg_file_name",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--svg", ""},
       {},
       1,
       "expected a file name, not an empty text",
       ""},
      {"an_empty_active_key",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", ""},
       {},
       1,
       "expected a key path, not an empty text",
       ""},
      {"an_empty_define",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"reg", "card.reg", "-D", ""},
       {},
       1,
       "--define: expected NAME or NAME=text, with a NAME of no blanks, not ''",
       ""},
      {"a_define_without_a_name",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"reg", "card.reg", "-D", "=x"},
       {},
       1,
       "--define: expected NAME or NAME=text, with a NAME of no blanks, not '=x'",
       ""},
      {"a_define_name_with_a_blank",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"reg", "card.reg", "-D", "A B"},
       {},
       1,
       "--define: expected NAME or NAME=text, with a NAME of no blanks, not 'A B'",
       ""},
      {"version_with_more_after_it",
       [] { return Files{}; },
       {"--version", "extra"},
       {},
       1,
       "vexamf-sim: --version takes nothing else: extra not expected",
       ""},
      {"a_nul_in_a_scenario_key",
       [] {
         return Files{{"card.reg", kCard},
                      {"s.toml", "registry = [\"card.reg\"]\nkey = \"Drivers\\u0000X\"\n"}};
       },
       {"run", "s.toml"},
       {},
       2,
       "s.toml:2: error: key: expected a string without a NUL character",
       ""},
      {"a_nul_in_a_scenario_file_name",
       [] {
         return Files{{"card.reg", kCard},
                      {"s.toml", "registry = [\"card.reg\\u0000x\"]\nkey = 'X'\n"}};
       },
       {"run", "s.toml"},
       {},
       2,
       "expected a string without a NUL character",
       ""},
      {"a_scenario_saved_as_utf16",
       [] {
         const std::string text = "registry = [\"card.reg\"]\nkey = 'X'\n";
         std::string utf16 = "\xff\xfe";
         for (char c : text) utf16 += std::string(1, c) + '\0';
         return Files{{"card.reg", kCard}, {"s.toml", utf16}};
       },
       {"run", "s.toml"},
       {},
       2,
       "s.toml:1: error: expected UTF-8, but the file starts with a UTF-16 byte-order mark",
       ""},
      {"standard_input_closed",
       [] { return Files{}; },
       {"init", "-", "--active-key", "Drivers\\Active\\12"},
       {},
       2,
       "<stdin>: error: cannot read standard input: Bad file descriptor",
       ">/dev/null <&-"},
      {"svg_into_a_missing_directory",
       [] {
         return Files{{"card.reg", kCard}};
       },
       {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--svg", "no/such/t.svg"},
       {},
       1,
       "vexamf-sim: cannot write no/such/t.svg: No such file or directory",
       ""},
  };
  return cases;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithAClearMessageAndItsExitStatus) {
  HostileCase c = GetParam();
  if (c.limits.addressSpaceKiB != 0 && hostos::kAddressSanitizer) {
    if (c.limits.sanitizerResidentMiB == 0)
      GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    c.limits.addressSpaceKiB = 0;  // its own limit on resident memory instead
  }
  if (c.limits.addressSpaceKiB != 0 && std::string(VEXAMF_SIM_EMULATOR) != "") {
    GTEST_SKIP() << "an address-space limit binds the emulator the simulator runs under";
  }
  const simtest::ScratchDir dir;
  const Files files = c.files();
  for (const auto& [name, text] : files) simtest::WriteFile(dir.Path() / name, text);
  const simtest::Outcome outcome = simtest::RunSimWithin(c.limits, c.args, dir.Path(), c.shell);
  EXPECT_EQ(outcome.status, c.status) << outcome.err.substr(0, 2000);
  if (!c.errHas.empty()) {
    EXPECT_NE(outcome.err.find(c.errHas), std::string::npos) << outcome.err.substr(0, 2000);
  }
  if (!c.outHas.empty()) {
    EXPECT_NE(outcome.out.find(c.outHas), std::string::npos) << outcome.out.substr(0, 4000);
  }
  EXPECT_LE(outcome.out.size(), c.maxOut);
  EXPECT_LE(outcome.err.size(), c.maxErr);
  EXPECT_FALSE(DrivesATerminal(outcome.out)) << outcome.out.substr(0, 4000);
  EXPECT_FALSE(DrivesATerminal(outcome.err)) << outcome.err.substr(0, 4000);
  // What the run read is as it was: nothing wrote over an input.
  for (const auto& [name, text] : files) {
    EXPECT_EQ(simtest::ReadFile(dir.Path() / name), text) << name;
  }
  // Nothing half-written left beside the files either.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++entries;
  }
  EXPECT_LE(entries, files.size() + (c.shell == ">report.txt" ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& row) {
                           return row.param.name;
                         });

}  // namespace
