// The text report's layout: 80 columns whatever the data when wrapped (on a terminal), colour only
// on a terminal and never with NO_COLOR, and colour that changes nothing but the escapes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/input/regfile/regfile.h"
#include "sim/report/text_report.h"
#include "sim_process.h"

namespace {

// Drops everything from an ESC up to and including the next 'm', which is where a colour sequence
// ends: "\033[1;35mwarning:\033[0m" becomes "warning:". It suits colour sequences only; after one
// that ends in another letter, text up to the next 'm' would be lost, and an unfinished one drops
// the rest.
std::string StripEscapes(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033') {
      while (i < text.size() && text[i] != 'm') ++i;
      // The index rests on the 'm' here, and the loop's own increment steps over it.
      continue;
    }
    out += text[i];
  }
  return out;
}

// Both reports of one run: plain and coloured.
std::pair<std::string, std::string> Reports(const std::string& reg, const sim::Scenario& scenario) {
  // One library serves all calls of this function.
  static const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  regfile::Result parsed = regfile::ParseText(reg, "t.reg", ".", regfile::Options{});
  EXPECT_TRUE(parsed.errors.empty());
  sim::SetUpWorld(scenario, sim::ImportedRegistry{parsed.ops, {}, {}});
  const sim::RunRecord run = sim::CallDriver(scenario, driver);
  const sim::Findings findings = sim::Analyse(scenario, run);
  // Both reports come from the same run and findings, so a difference between them can only come
  // from the style.
  auto reports = std::make_pair(sim::TextReport(run, findings, sim::TextStyle(false)),
                                sim::TextReport(run, findings, sim::TextStyle(true)));
  hostos::Reset();
  return reports;
}

// Counts bytes, which equal columns only for ASCII text without escapes. A line of exactly 80
// passes.
void ExpectFitsEightyColumns(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

// Long names, long parameter data and a long device key, where a careless layout would overflow.
const std::string kWideCard =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\1]\n"
    "\"Key\"=\"Drivers\\\\PCMCIA\\\\AVeryLongManufacturerNameForThisCard\\\\AndAnotherLongLevel\"\n"
    "\"Sckt\"=hex:01,00\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,"
    "1b,1c,1d,1e,1f,20\n"
    "\"Text\"=\"a string value long enough to need a second line in an eighty-column report, and "
    "more\"\n"
    "\"AParameterWithALongName\"=dword:1\n"
    "\"RegenumParms\"=multi_sz:\"Blob\",\"Text\",\"AParameterWithALongName\"\n"
    "[HKEY_LOCAL_"
    "MACHINE\\Drivers\\PCMCIA\\AVeryLongManufacturerNameForThisCard\\AndAnotherLongLevel\\Dev]\n"
    "[HKEY_LOCAL_"
    "MACHINE\\Drivers\\PCMCIA\\AVeryLongManufacturerNameForThisCard\\AndAnotherLongLevel\\"
    "ANameOfTwentyFiveLetters]\n"
    "[HKEY_LOCAL_"
    "MACHINE\\Drivers\\PCMCIA\\AVeryLongManufacturerNameForThisCard\\AndAnotherLongLevel\\Lib]\n"
    "\"Entry\"=\"AnEntryPointWithAVeryLongNameIndeed\"\n"
    "\"Dll\"=\"\\\\Windows\\\\SomeDirectory\\\\alibrarywithalongname.dll\"\n";

// The names are searched for whole, since a layout could also fit the width by cutting or
// splitting them.
TEST(TextReport, FitsEightyColumns) {
  sim::Scenario scenario;
  scenario.key = "Drivers\\Active\\1";
  const auto [plain, coloured] = Reports(kWideCard, scenario);
  ExpectFitsEightyColumns(plain);
  EXPECT_NE(plain.find("ANameOfTwentyFiveLetters"), std::string::npos);
  EXPECT_NE(plain.find("alibrarywithalongname.dll"), std::string::npos);
}

// Wrapped on a terminal (to $COLUMNS, else its width); one logical line a line into a pipe.
TEST(TextReport, WrapsOnATerminalOnly) {
  const std::vector<std::string> args = {"run", "examples/modem-lan/scenario.toml"};
  // Escapes take up bytes but no columns, so they are removed before the lines are measured.
  const std::string terminal = StripEscapes(simtest::RunSimOnTerminal(args, "COLUMNS=80"));
  ExpectFitsEightyColumns(terminal);
  // The same sentence is checked in both forms: broken onto an indented second line here, and in
  // one piece through the pipe below.
  EXPECT_NE(terminal.find("; released\n         after the entry returned\n"), std::string::npos)
      << terminal;
  const simtest::Outcome piped = simtest::RunSim(args);
  EXPECT_NE(piped.out.find("; released after the entry returned\n"), std::string::npos)
      << piped.out;
}

// Stripping the coloured report must give back the plain one exactly, so colour may not move a
// line break or change padding. One device is made to fail its start, so that the comparison
// covers a failure too.
TEST(TextReport, ColourOnlyAddsEscapes) {
  sim::Scenario scenario;
  scenario.key = "Drivers\\Active\\1";
  scenario.failStart = {
      "Drivers\\PCMCIA\\AVeryLongManufacturerNameForThisCard\\AndAnotherLongLevel\\Dev"};
  const auto [plain, coloured] = Reports(kWideCard, scenario);
  EXPECT_EQ(plain.find('\033'), std::string::npos);
  // Without this check a report that was never coloured would pass the comparison below.
  EXPECT_NE(coloured.find('\033'), std::string::npos);
  EXPECT_EQ(StripEscapes(coloured), plain);
}

// Written into a stream in pieces as it is made: the bytes of the report made whole, for a report
// of many pieces, plain, coloured, wrapped or not.
TEST(TextReport, WrittenInPiecesGivesTheSameBytes) {
  static const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  std::string reg = "REGEDIT4\n";
  // Six hundred subkeys, each a child to be started, make the report long enough to be written in
  // several pieces.
  for (int i = 0; i < 600; ++i) {
    reg += "[HKEY_LOCAL_MACHINE\\Drivers\\Many\\c" + std::to_string(i) +
           "]\n\"Order\"=dword:1\n\"Dll\"=\"scale.dll\"\n";
  }
  regfile::Result parsed = regfile::ParseText(reg, "t.reg", ".", regfile::Options{});
  ASSERT_TRUE(parsed.errors.empty());
  sim::Scenario scenario;
  scenario.mode = sim::Mode::Enum;
  scenario.key = "Drivers\\Many";
  sim::SetUpWorld(scenario, sim::ImportedRegistry{parsed.ops, {}, {}});
  const sim::RunRecord run = sim::CallDriver(scenario, driver);
  const sim::Findings findings = sim::Analyse(scenario, run);
  // The world can be reset before the reports are made, because they are built from run and
  // findings alone.
  hostos::Reset();
  // If fewer children were found, the report might be too short to test the writing in pieces.
  ASSERT_EQ(findings.loader.children.size(), 600u);
  // The second argument is the width to wrap at, with 0 for no wrapping.
  for (const sim::TextStyle& style :
       {sim::TextStyle(false, 0), sim::TextStyle(true, 0), sim::TextStyle(false, 80),
        sim::TextStyle(true, 80)}) {
    const std::string whole = sim::TextReport(run, findings, style);
    // 3 << 16 is 196608 bytes, or about 328 for each of the 600 children.
    EXPECT_GT(whole.size(), std::size_t{3} << 16);  // several pieces
    std::ostringstream out;
    sim::WriteTextReport(out, run, findings, style);
    EXPECT_EQ(out.str(), whole);
  }
}

TEST(TextReport, ColourOnATerminalUnlessNoColorIsSet) {
  const std::vector<std::string> args = {"run", "examples/modem-lan/scenario.toml"};
  const std::string terminal = simtest::RunSimOnTerminal(args, "");
  EXPECT_NE(terminal.find("\033["), std::string::npos) << terminal;
  // A NO_COLOR that is set but empty must turn colour off as well.
  for (const char* setting : {"NO_COLOR=1", "NO_COLOR="}) {
    SCOPED_TRACE(setting);
    const std::string plain = simtest::RunSimOnTerminal(args, setting);
    // Shows that a report was produced at all; empty output would also contain no escapes.
    EXPECT_NE(plain.find("Children in start order"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    // Apart from the escapes, the setting may change nothing in what the terminal receives.
    EXPECT_EQ(plain, StripEscapes(terminal));
  }
  EXPECT_EQ(simtest::RunSim(args).out.find('\033'), std::string::npos) << "not a terminal";
}

TEST(Diagnostics, ColourOnATerminalUnlessNoColorIsSet) {
  // The example's warnings on stderr, which the terminal shows too.
  const std::vector<std::string> args = {"run", "examples/platform-image/scenario.toml"};
  const std::string terminal = simtest::RunSimOnTerminal(args, "");
  // Bold magenta around the word and its colon, followed by a reset so that the message itself
  // keeps the terminal's normal colour.
  EXPECT_NE(terminal.find("\033[1;35mwarning:\033[0m"), std::string::npos) << terminal;
  const std::string plain = simtest::RunSimOnTerminal(args, "NO_COLOR=1");
  // The space directly before the word matches only if no escape stands between them.
  EXPECT_NE(plain.find(" warning: "), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\033'), std::string::npos);
}

}  // namespace
