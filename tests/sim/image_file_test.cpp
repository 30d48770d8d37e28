// The image's .bib files: what the MODULES and FILES sections list, through the same
// preprocessor as registry files; bad lines stop with file:line:col errors; and what the loaders
// then find, as vexamf-sim reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/input/bib_file.h"
#include "sim/diagnostics/input_error.h"
#include "sim_process.h"

namespace {

// Keeps just the names, in file order across sections, for tests that don't look at path, memory
// or flags. With the default empty set of defines an IF on a symbol is false. A bad line leaves
// here as sim::InputError.
std::vector<std::string> Names(const std::string& text, const std::set<std::string>& defines = {}) {
  return sim::ParseImageText(text, "p.bib", defines).Names();
}

TEST(ImageFile, ListsTheNamesOfModulesAndFilesAsTheBuildWouldTakeThem) {
  const std::string text =
      "; a comment\n"
      "#define KIT vexa\n"
      "MEMORY\n"
      "   NK  80220000  00800000  RAMIMAGE\n"
      "CONFIG\n"
      "   AUTOSIZE=ON\n"
      "MODULES\n"
      "   a.dll      $(_FLATRELEASEDIR)\\a.dll   NK  SHK   ; behind a line\n"
      "IF BSP_B\n"
      "   b.dll      $(_FLATRELEASEDIR)\\b.dll   NK  SHK\n"
      "ENDIF\n"
      "IF BSP_B !\n"
      "   nob.dll    $(_FLATRELEASEDIR)\\nob.dll NK\n"
      "ENDIF\n"
      "   $(KIT)c.dll  $(UNDEFINED)\\c.dll      NK  SH\n"
      "modules\n"
      "FILES\n"
      "   d.reg      $(_FLATRELEASEDIR)\\d.reg   NK  SHU\n";
  // BSP_B is not defined here, so b.dll drops out and the "IF BSP_B !" block gives nob.dll.
  // $(KIT)c.dll expands to vexac.dll, and the lines under MEMORY and CONFIG add no names.
  EXPECT_EQ(Names(text), (std::vector<std::string>{"a.dll", "nob.dll", "vexac.dll", "d.reg"}));
  // The same text with BSP_B defined swaps the two conditional lines: b.dll comes in and nob.dll
  // goes out, so there are still four entries.
  const sim::Image image = sim::ParseImageText(text, "p.bib", {"BSP_B"});
  EXPECT_EQ(image.Names(), (std::vector<std::string>{"a.dll", "b.dll", "vexac.dll", "d.reg"}));
  // Stops the test on a wrong count, because the checks below index entries up to 3.
  ASSERT_EQ(image.entries.size(), 4u);
  EXPECT_EQ(image.entries[0].path, "$(_FLATRELEASEDIR)\\a.dll") << "kept as written";
  EXPECT_EQ(image.entries[0].memory, "NK");
  EXPECT_EQ(image.entries[0].flags, "SHK");
  // An undefined name is kept as written in the path column; in the name column it is an error, as
  // the next test shows.
  EXPECT_EQ(image.entries[2].path, "$(UNDEFINED)\\c.dll");
  EXPECT_EQ(image.entries[3].section, "FILES");
  EXPECT_EQ(image.entries[3].where.line, 18);
}

TEST(ImageFile, BadLinesStopWithTheFileLineAndWhatWasExpected) {
  struct Row {
    std::string name;
    std::string text;
    std::string error;  // a part of what the diagnostics say
  };
  // Columns count from 1 and point at the offending word: in " a.reg x NK SH extra" the fifth word
  // starts at column 16. When a column is missing, the place is just behind the last word: " a.dll
  // x" ends at column 8, so the error is at 9. An IF left open is reported at the line of the IF,
  // not at the end of the text.
  const std::vector<Row> rows = {
      {"before any section", "a.dll x NK\n",
       "p.bib:1:1: error: expected a section (MODULES, FILES, MEMORY or CONFIG) before \"a.dll\""},
      {"too few columns", "MODULES\n a.dll x\n",
       "p.bib:2:9: error: expected NAME PATH MEMORY [FLAGS] in MODULES, found 2 columns"},
      {"too many columns", "FILES\n a.reg x NK SH extra\n",
       "p.bib:2:16: error: expected NAME PATH MEMORY [FLAGS] in FILES, found more columns"},
      {"a directory in the name", "MODULES\n lib\\a.dll x NK\n",
       "p.bib:2:2: error: expected a file name without a directory, found \"lib\\a.dll\""},
      {"type flags that are no letters", "MODULES\n a.dll x NK 12\n",
       "p.bib:2:13: error: expected type flags (letters such as S, H, K, C, U), found \"12\""},
      {"an undefined name in the name column", "MODULES\n $(NOPE).dll x NK\n", "NOPE"},
      {"an IF left open", "MODULES\nIF X\n a.dll x NK\n", "p.bib:2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only InputError is caught, so another exception type ends the test and the rows after it do
    // not run.
    try {
      sim::ParseImageText(row.text, "p.bib", {});
      ADD_FAILURE() << "accepted";
    } catch (const sim::InputError& error) {
      EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
    }
  }
}

TEST(ImageFile, DecidesWhatTheLoadersFindAndTheReportSaysSo) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg",
                     "REGEDIT4\n"
                     "[HKEY_LOCAL_MACHINE\\D\\Lib]\n\"Order\"=dword:0\n\"Dll\"=\"lib.dll\"\n"
                     "\"Entry\"=\"Go\"\n"
                     "[HKEY_LOCAL_MACHINE\\D\\Dev]\n\"Order\"=dword:0\n\"Dll\"=\"dev.dll\"\n"
                     "[HKEY_LOCAL_MACHINE\\D\\Here]\n\"Order\"=dword:0\n\"Dll\"=\"here.dll\"\n");
  // Just here.dll is listed, so lib.dll and dev.dll are the two libraries the report must name as
  // missing.
  simtest::WriteFile(dir.Path() / "image.bib", "MODULES\n here.dll $(_FLATRELEASEDIR)\\here.dll NK\n");
  const simtest::Outcome checked =
      simtest::RunSim({"enum", "card.reg", "--key", "D", "--image", "image.bib"}, dir.Path());
  // Libraries that are not in the image are a finding of the run, not a failure of it: the status
  // stays 0.
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("Lib               library not in the image: lib.dll"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("Dev               library not in the image: dev.dll"),
            std::string::npos);
  EXPECT_NE(checked.out.find("  in the image: here.dll\n  not in the image: lib.dll, dev.dll\n"),
            std::string::npos);

  // Without --image there is no list to check against, so the same three libraries are reported as
  // assumed, in the order of their keys in card.reg.
  const simtest::Outcome assumed = simtest::RunSim({"enum", "card.reg", "--key", "D"}, dir.Path());
  EXPECT_NE(assumed.out.find("assumed in the image: lib.dll, dev.dll, here.dll; give --image to "
                             "check"),
            std::string::npos)
      << assumed.out;

  simtest::WriteFile(dir.Path() / "bad.bib", "MODULES\n here.dll\n");
  const simtest::Outcome bad =
      simtest::RunSim({"enum", "card.reg", "--key", "D", "--image", "bad.bib"}, dir.Path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad.bib:2:"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "") << "nothing runs";
}

TEST(KnobWarnings, KnobsThatMatchNothingOrRepeatWithAnotherValueWarn) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg",
                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\D\\Dev]\n\"Dll\"=\"dev.dll\"\n");
  // Both --init-result knobs name one library and both CloseKey knobs name call 1, so each pair is
  // a repeat. "d\dev" differs in case from the key in card.reg and still refuses that start, which
  // is why it has no warning of its own below.
  const simtest::Outcome outcome = simtest::RunSim(
      {"enum", "card.reg", "--key", "D", "--json", "--fail-start", "D\\Other", "--fail-start",
       "d\\dev", "--absent-module", "gone.dll", "--module-exports", "dev.dll=Init",
       "--init-result", "dev.dll=1", "--init-result", "dev.dll=2", "--register", "5=1",
       "--fail-register", "6", "--fail", "CloseKey:1:2", "--fail", "CloseKey:1:5",
       "--fail", "AllocBlock:9"},
      dir.Path());
  // The order is that of the output, not of the command line: repeats come first, and
  // --fail-start, given first, is reported near the end. Standard error is compared whole, so one
  // extra warning fails the test too.
  const std::vector<std::string> expected = {
      "warning: --init-result dev.dll: given as dev.dll=1, then as dev.dll=2; the last counts",
      "warning: --fail CloseKey:1: given as CloseKey:1:2, then as CloseKey:1:5; the last counts",
      "warning: --register 5: the probe does not run for Enum",
      "warning: --fail-register 6: the probe does not run for Enum",
      // The start the knob refused loaded nothing: the library's knobs matched nothing either.
      "warning: --module-exports, --init-result dev.dll: no load, by the driver or the device "
      "manager, named this library",
      "warning: --absent-module gone.dll: no load, by the driver or the device manager, named "
      "this library",
      "warning: --fail-start D\\Other: no device was started from this key",
      "warning: --fail AllocBlock:9: never reached: the run made 1 call of AllocBlock",
  };
  std::string want;
  for (const std::string& line : expected) want += line + "\n";
  EXPECT_EQ(outcome.err, want);
  // With --json the unmatched knobs are also in the report on standard output, as data.
  EXPECT_NE(outcome.out.find("\"knob\": \"--fail-start\""), std::string::npos);
}

}  // namespace
