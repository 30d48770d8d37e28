// `vexamf-sim reg`: the registry as imported, written as one file that imports to the same
// registry, for every example.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../regfile/regfile_test_support.h"
#include "sim/input/registry_import.h"
#include "sim/input/scenario_file.h"
#include "sim_process.h"

namespace {
namespace fs = std::filesystem;

// For each example the registry is imported twice, once directly from its files and once from what
// the command prints, and the two states must agree under all four combinations of --provenance
// and --desktop.
TEST(RegCommand, EveryExampleRoundTrips) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VEXAMF_SOURCE_DIR) / "examples")) {
    const fs::path scenarioFile = entry.path() / "scenario.toml";
    // A directory without a scenario is passed over, and so not counted; the count checked at the
    // end keeps the test from passing when nothing was found.
    if (!fs::exists(scenarioFile)) continue;
    ++examples;
    SCOPED_TRACE(scenarioFile.string());
    const sim::Scenario scenario = sim::LoadScenarioFile(scenarioFile.string());
    const sim::ImportedRegistry imported =
        sim::ParseRegistryFiles(scenario.registry, scenario.defines);
    for (const auto& [provenance, desktop] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(std::string(provenance ? "--provenance " : "") + (desktop ? "--desktop" : ""));
      std::vector<std::string> args = {"reg"};
      // The command gets the same files and defines as the direct import above, or the two
      // registries could differ for reasons that have nothing to do with the output.
      args.insert(args.end(), scenario.registry.begin(), scenario.registry.end());
      for (const std::string& define : scenario.defines) {
        args.push_back("-D");
        args.push_back(define);
      }
      if (provenance) args.push_back("--provenance");
      if (desktop) args.push_back("--desktop");
      const simtest::Outcome outcome = simtest::RunSim(args);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      // The base directory does not exist, so the output has to stand alone: an include left in it
      // could not be resolved.
      const regfile::Result again = regfile::ParseText(outcome.out, "out.reg", "/nonexistent", {});
      ASSERT_TRUE(again.errors.empty()) << again.errors.front().Text() << "\n" << outcome.out;
      EXPECT_EQ(regfile_test::State(again.ops), regfile_test::State(imported.ops));
      if (desktop) continue;  // UTF-16: below
      // Nothing of the image builder's dialect is left.
      EXPECT_EQ(outcome.out.find("$("), std::string::npos);
      EXPECT_EQ(outcome.out.find("#include"), std::string::npos);
    }
  }
  EXPECT_GE(examples, 2);
}

TEST(RegCommand, ProvenanceNamesFileLineAndIncludeChain) {
  // The files are named relative to the scratch directory, where the command is run, so the
  // expected citations do not contain its path. The value has 31 bytes, wrapped as 23 (00 to 16)
  // and 8 (17 to 1e), and its citation stands on the first of the two lines, after the
  // continuation mark.
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "main.reg", "[HKLM\\A]\n#include \"sub.reg\"\n");
  simtest::WriteFile(dir.Path() / "sub.reg",
                     "\"v\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
                     "15,16,17,18,19,1a,1b,1c,1d,1e\n");
  const simtest::Outcome outcome = simtest::RunSim({"reg", "main.reg", "--provenance"}, dir.Path());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\A] ; main.reg:1:1\n"
            "\"v\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\ "
            "; sub.reg:1:1, included from main.reg:2\n"
            "  17,18,19,1a,1b,1c,1d,1e\n");
}

// UTF-8 text as UTF-16LE bytes behind a byte-order mark (ASCII and the one letter used below).
std::string Utf16WithBom(const std::string& text) {
  std::string out = "\xff\xfe";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xc3\xa9") == 0) {  // U+00E9
      // The length is given because the second byte is a NUL, which would otherwise end the string
      // after one byte.
      out += std::string("\xe9\x00", 2);
      // The letter takes two bytes in UTF-8; this skips the second, and the loop's own step skips
      // the first.
      ++i;
      continue;
    }
    out += text[i];
    out += '\0';
  }
  return out;
}

// What a desktop registry editor imports: UTF-16 behind a byte-order mark, CRLF, the lists and
// the expandable strings in hex(7): and hex(2):, the rest as in the image dialect.
TEST(RegCommand, DesktopDialectIsWhatADesktopEditorImports) {
  // Every kind of line is covered: string, number, list, expandable string, deleted value and
  // deleted key. The list "a","b" becomes ten bytes: 61,00 and a NUL of two bytes, 62,00 and its
  // NUL, then one more NUL that closes the list.
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "a.reg",
                     "Windows Registry Editor Version 5.00\n"
                     "[HKLM\\A]\n"
                     "\"Dll\"=\"caf\xc3\xa9.dll\"\n"
                     "\"Order\"=dword:1\n"
                     "\"List\"=multi_sz:\"a\",\"b\"\n"
                     "\"Path\"=hex(2):25,00,57,00,00,00\n"
                     "\"Gone\"=-\n"
                     "[-HKLM\\B]\n");
  const simtest::Outcome image = simtest::RunSim({"reg", "a.reg"}, dir.Path());
  const simtest::Outcome desktop = simtest::RunSim({"reg", "a.reg", "--desktop"}, dir.Path());
  ASSERT_EQ(desktop.status, 0) << desktop.err;
  EXPECT_EQ(desktop.out, Utf16WithBom("Windows Registry Editor Version 5.00\r\n"
                                      "\r\n"
                                      "[HKEY_LOCAL_MACHINE\\A]\r\n"
                                      "\"Dll\"=\"caf\xc3\xa9.dll\"\r\n"
                                      "\"Order\"=dword:00000001\r\n"
                                      "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                                      "\"Path\"=hex(2):25,00,57,00,00,00\r\n"
                                      "\"Gone\"=-\r\n"
                                      "\r\n"
                                      "[-HKEY_LOCAL_MACHINE\\B]\r\n"));
  // The default stays the image builder's dialect; both read back to the same registry.
  EXPECT_NE(image.out.find("\"List\"=multi_sz:\"a\",\"b\"\n"), std::string::npos) << image.out;
  simtest::WriteFile(dir.Path() / "desktop.reg", desktop.out);
  // The desktop file is read back without --encoding, so its byte-order mark alone must be enough
  // to identify it.
  EXPECT_EQ(simtest::RunSim({"reg", "desktop.reg"}, dir.Path()).out, image.out);
}

// Defining X again with another text is a warning, and the plain command still ends with 0.
// --strict turns that into status 4, and switching off the one warning leaves --strict nothing to
// fail on.
TEST(RegCommand, StrictFailsOnTheImportersWarnings) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "a.reg", "REGEDIT4\n#define X 1\n#define X 2\n[HKLM\\A]\n");
  const simtest::Outcome plain = simtest::RunSim({"reg", "a.reg"}, dir.Path());
  EXPECT_EQ(plain.status, 0);
  // Only the first line of stderr is compared, so lines after the warning do not matter.
  EXPECT_EQ(plain.err.substr(0, plain.err.find('\n')),
            "a.reg:3:9: warning: X defined again with a different text (\"2\", was \"1\" at "
            "a.reg:2) [-Wdefine-twice]");
  EXPECT_EQ(simtest::RunSim({"reg", "a.reg", "--strict"}, dir.Path()).status, 4);
  EXPECT_EQ(simtest::RunSim({"reg", "a.reg", "--strict", "-Wno-define-twice"}, dir.Path()).status,
            0);
}

// In these rows status 2 goes with a file that could not be read in its encoding and status 1 with
// an option that was not understood.
struct EncodingCase {
  std::string name;
  std::vector<std::string> options;
  int status;
  std::vector<std::string> errParts;  // each a part of stderr
  std::vector<std::string> outParts;  // each a part of stdout
};

// A UTF-16 file saved without its byte-order mark is named as such, with the option that reads
// it; --encoding FILE=ENC reads that file alone so, and the names other tools use are taken.
TEST(RegCommand, EncodingsTheHintAFileOfItsOwnAndOtherToolsNames) {
  const simtest::ScratchDir dir;
  std::string wide;
  const std::string text = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\W]\r\n\"Dll\"=\"w.dll\"\r\n";
  // Each ASCII character followed by a NUL is its UTF-16LE form; no mark is put in front, which is
  // what the first case needs.
  for (const char c : text) {
    wide += c;
    wide += '\0';
  }
  simtest::WriteFile(dir.Path() / "wide.reg", wide);
  // A lone 0xe9 is not valid UTF-8. In Windows-1252 and in Latin-1 it is the same letter, so both
  // names must give c3 a9 in the output.
  simtest::WriteFile(dir.Path() / "ansi.reg",
                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"Dll\"=\"caf\xe9.dll\"\n");
  const std::string ansiNote = "ansi.reg: note: not valid UTF-8";
  // Naming an encoding for one file leaves the other as it was: wide.reg is then read and ansi.reg
  // still gets its note. Given for every file, utf-16le makes ansi.reg fail instead.
  const std::vector<EncodingCase> cases = {
      {"without_a_mark", {"wide.reg", "ansi.reg"}, 2,
       {"wide.reg:1: error: a NUL after every character: UTF-16LE text without a byte-order "
        "mark\n",
        "  hint: read it with --encoding utf-16le, or --encoding wide.reg=utf-16le for this file "
        "alone\n"},
       {}},
      {"one_file_so", {"wide.reg", "ansi.reg", "--encoding", "wide.reg=utf-16le"}, 0,
       {ansiNote},
       {"[HKEY_LOCAL_MACHINE\\W]\n\"Dll\"=\"w.dll\"\n", "\"caf\xc3\xa9.dll\""}},
      {"every_file_so", {"wide.reg", "ansi.reg", "--encoding", "utf-16le"}, 2, {"ansi.reg:"}, {}},
      {"cp1252", {"ansi.reg", "--encoding", "cp1252"}, 0, {}, {"\"caf\xc3\xa9.dll\""}},
      {"latin1_any_case", {"ansi.reg", "--encoding", "ansi.reg=LATIN1"}, 0, {},
       {"\"caf\xc3\xa9.dll\""}},
      {"misspelt", {"ansi.reg", "--encoding", "latin-1"}, 1,
       {"unknown encoding 'latin-1'; did you mean 'latin1'?"}, {}},
  };
  for (const EncodingCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"reg"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const simtest::Outcome outcome = simtest::RunSim(args, dir.Path());
    EXPECT_EQ(outcome.status, row.status) << outcome.err;
    for (const std::string& part : row.errParts) {
      EXPECT_NE(outcome.err.find(part), std::string::npos) << part << "\n" << outcome.err;
    }
    for (const std::string& part : row.outParts) {
      EXPECT_NE(outcome.out.find(part), std::string::npos) << part << "\n" << outcome.out;
    }
    // The parts above can only show that something is in stderr; this row must also show that
    // nothing is.
    if (row.name == "cp1252") {
      EXPECT_EQ(outcome.err, "") << "a named encoding needs no note";
    }
  }
}

}  // namespace
