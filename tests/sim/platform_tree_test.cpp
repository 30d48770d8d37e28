// A walk over a tree of platform files: each board's variables from its build batch file, each
// file reported as reading or not, included files reported where they were read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/input/build_batch.h"
#include "sim/input/platform_tree.h"
#include "sim_process.h"

namespace {

// Gives the first entry whose name matches exactly, case included. A variable set to nothing would
// give an empty text, so the marker tells a variable that is absent from one that is there but
// empty.
std::string Value(const sim::Variables& vars, const std::string& name) {
  for (const auto& [n, v] : vars) {
    if (n == name) return v;
  }
  return "<unset>";
}

TEST(BuildBatch, SetsWhatThePlainLinesSet) {
  sim::Variables vars = {{"_TGTCPU", "ARMV4I"}, {"OLD", "1"}};
  // The lines end in CRLF, as batch files do, so a value that kept its carriage return would fail
  // the comparisons below. OLD is there beforehand to be removed, and _TGTCPU to be read under a
  // name in another case.
  sim::RunBuildBatch(
      "@echo off\r\nrem set NOT=1\r\n:: set NOT2=1\r\nset BSP_A=1\r\nset BSP_EMPTY=\r\n"
      "set OLD=\r\nset \"QUOTED=a b\"\r\nset RAW=%_tgtcpu%\\lib\r\n"
      "if /i \"%BSP_A%\"==\"1\" set FROM_IF=yes\r\n"
      "if not \"%BSP_A%\"==\"1\" set NOT_TAKEN=1\r\n"
      "if \"%BSP_A%\"==\"1\" (\r\n  set IN_BLOCK=1\r\n) else (\r\n  set IN_ELSE=1\r\n)\r\n"
      "if defined NOPE (\r\n  if \"1\"==\"1\" (\r\n    set DEEP=1\r\n  )\r\n  set SKIPPED=1\r\n)\r\n"
      "goto :eof\r\n",
      vars);
  EXPECT_EQ(Value(vars, "BSP_A"), "1");
  // A set with nothing after the equals sign removes the variable, or leaves it absent if it never
  // was there; it does not store an empty text.
  EXPECT_EQ(Value(vars, "BSP_EMPTY"), "<unset>");
  EXPECT_EQ(Value(vars, "OLD"), "<unset>");
  EXPECT_EQ(Value(vars, "QUOTED"), "a b");
  EXPECT_EQ(Value(vars, "RAW"), "ARMV4I\\lib");
  EXPECT_EQ(Value(vars, "FROM_IF"), "yes");
  EXPECT_EQ(Value(vars, "NOT_TAKEN"), "<unset>");
  EXPECT_EQ(Value(vars, "IN_BLOCK"), "1");
  EXPECT_EQ(Value(vars, "IN_ELSE"), "<unset>");
  // The inner condition is true, but it stands in a block that is skipped, so it must not count.
  // SKIPPED comes after the inner closing parenthesis and shows that this one does not end the
  // outer block.
  EXPECT_EQ(Value(vars, "DEEP"), "<unset>");
  EXPECT_EQ(Value(vars, "SKIPPED"), "<unset>");
  EXPECT_EQ(Value(vars, "NOT"), "<unset>");
}

// A board folder (it holds FILES) with its batch file, a platform file that includes a driver
// file through the build's variable, a .bib, and a file that does not read.
TEST(PlatformTree, EachFileReadsWithItsBoardsVariables) {
  const simtest::ScratchDir dir;
  const auto root = dir.Path() / "WINCE" / "PLATFORM" / "Vexa";
  simtest::WriteFile(root / "vexa.bat", "set BSP_NOAUDIO=1\r\nset BSP_KITL=USBSERIAL\r\n");
  // The condition gives usbserial where the batch file sets USBSERIAL, and the include path says
  // src\drivers where the folders are SRC/DRIVERS: both must match whatever the case, or card.reg
  // would not be reached through the include.
  simtest::WriteFile(root / "FILES" / "platform.reg",
                     "IF BSP_NOAUDIO !\n#include \"$(_TARGETPLATROOT)\\SRC\\missing.reg\"\nENDIF\n"
                     "IF BSP_KITL == usbserial\n"
                     "#include \"$(_TARGETPLATROOT)\\src\\drivers\\card.reg\"\nENDIF\n"
                     "#include \"$(_PUBLICROOT)\\common\\oak\\files\\common.reg\"\n");
  simtest::WriteFile(root / "SRC" / "DRIVERS" / "card.reg",
                     "[HKLM\\Drivers\\PCMCIA\\Vexa]\n\"Dll\"=\"vexamf.dll\"\n");
  // The ENDIF repeats the name of its condition, which must read without an error or a warning.
  simtest::WriteFile(root / "FILES" / "platform.bib",
                     "IF BSP_NOAUDIO\nMODULES\n  vexamf.dll $(_FLATRELEASEDIR)\\vexamf.dll NK SHK\n"
                     "ENDIF BSP_NOAUDIO\n");
  simtest::WriteFile(root / "SRC" / "bad.reg", "[HKLM\\A]\n\"x\"=dword:xyz\n");
  sim::ImportSettings settings;
  // The walk starts two levels above the board, so it has to find the board folder by itself and
  // run its batch file before the registry files can take the right branches.
  const sim::TreeWalk walk =
      sim::WalkPlatformTree({(dir.Path() / "WINCE").string()}, {}, settings);
  ASSERT_EQ(walk.boards.size(), 1u);
  EXPECT_EQ(walk.boards[0].batchFiles, std::vector<std::string>{"vexa.bat"});
  // BSP_NOAUDIO and BSP_KITL: only what the batch file sets is counted, not _TARGETPLATROOT, which
  // the includes use as well.
  EXPECT_EQ(walk.boards[0].variables, 2u);
  // card.reg lies in the walked tree and is also included by platform.reg, yet it has one entry,
  // not two.
  ASSERT_EQ(walk.files.size(), 4u);
  std::vector<std::string> lines;
  for (const sim::TreeFile& f : walk.files) {
    // The scratch folder's own path is cut off, since it is no part of what is compared. What
    // remains is the path, the result, "via" for a file read through an include, and the number of
    // warnings.
    lines.push_back(f.path.substr(dir.Path().string().size()) + (f.Reads() ? " reads" : " fails") +
                    (f.includedFrom.empty() ? "" : " via") + " " + std::to_string(f.warnings));
  }
  // The missing include is not reached (BSP_NOAUDIO is set); the OS tree's is a warning.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "/WINCE/PLATFORM/Vexa/FILES/platform.bib reads 0",
                       "/WINCE/PLATFORM/Vexa/FILES/platform.reg reads 1",
                       "/WINCE/PLATFORM/Vexa/SRC/bad.reg fails 0",
                       "/WINCE/PLATFORM/Vexa/SRC/DRIVERS/card.reg reads via 0"}));
  // Index 2 is bad.reg in the order checked above. That order is not plain byte order, which would
  // put DRIVERS before bad.reg, as 'D' is 0x44 and 'b' is 0x62.
  EXPECT_EQ(walk.files[2].errors.size(), 1u);
}

TEST(PlatformTree, TheCommandSaysOfEachFileAndExitsTwoWhenOneDoesNotRead) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "b" / "FILES" / "platform.reg", "[HKLM\\A]\n");
  simtest::WriteFile(dir.Path() / "b" / "FILES" / "bad.reg", "[HKLM\\A\n");
  const simtest::Outcome outcome = simtest::RunSim({"tree", "b"}, dir.Path());
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(simtest::Has(outcome.out, "does not read  b/FILES/bad.reg (1 error)")) << outcome.out;
  EXPECT_TRUE(simtest::Has(outcome.out, "reads          b/FILES/platform.reg")) << outcome.out;
  EXPECT_TRUE(simtest::Has(outcome.out, "2 files: 1 read (0 of them through an #include), 1 do "
                                        "not; 0 warnings"))
      << outcome.out;
  // The key line has 7 characters, so column 8 is the place just past its end, where the bracket
  // was expected.
  EXPECT_TRUE(simtest::Has(outcome.err, "b/FILES/bad.reg:1:8: error: expected ']' at end of key"))
      << outcome.err;
  // A single file can be named in place of a folder. The broken file beside it is then not read,
  // so the status is 0.
  const simtest::Outcome good =
      simtest::RunSim({"tree", "b/FILES/platform.reg"}, dir.Path());
  EXPECT_EQ(good.status, 0) << good.err;
}

}  // namespace

namespace {

// The image decides every library: Card Services' own, and the driver's.
TEST(ImageDecides, CardServicesAndTheDriverLibrary) {
  const simtest::ScratchDir dir;
  // The card's key has no children, so no library of a child can add a load failure to the report
  // and blur the checks on the two libraries named here.
  simtest::WriteFile(dir.Path() / "card.reg",
                     "[HKLM\\Drivers\\Active\\12]\n\"Key\"=\"Drivers\\\\PCMCIA\\\\Card\"\n"
                     "\"Sckt\"=hex:01,00\n[HKLM\\Drivers\\PCMCIA\\Card]\n");
  simtest::WriteFile(dir.Path() / "bare.bib", "MODULES\n  other.dll x\\other.dll NK SHK\n");
  simtest::WriteFile(dir.Path() / "full.bib",
                     "MODULES\n  vexamf.dll x\\vexamf.dll NK SHK\n  pcmcia.dll x\\pcmcia.dll NK SHK\n");
  const simtest::Outcome bare = simtest::RunSim(
      {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--image", "bare.bib"},
      dir.Path());
  // The two absences show in different places: Card Services' library in the report itself, the
  // driver's as a warning on the error stream.
  EXPECT_TRUE(simtest::Has(bare.out, "pcmcia.dll could not be loaded: the image does not list it"))
      << bare.out;
  EXPECT_TRUE(simtest::Has(bare.err, "bare.bib: warning: the image lists no vexamf.dll"))
      << bare.err;
  // The same run with both libraries listed: neither message may appear, so the ones above came
  // from the image file alone.
  const simtest::Outcome full = simtest::RunSim(
      {"init", "card.reg", "--active-key", "Drivers\\Active\\12", "--image", "full.bib"},
      dir.Path());
  EXPECT_FALSE(simtest::Has(full.out, "could not be loaded")) << full.out;
  EXPECT_FALSE(simtest::Has(full.err, "vexamf.dll")) << full.err;
}

}  // namespace

namespace {

// reg: an error in one file stops what it must and no more: the keys of the files without one
// are printed, and every file's first error is reported, however many the one before had.
TEST(RegWithErrors, KeepsTheKeysOfTheOtherFilesAndReportsEachFilesFirstError) {
  const simtest::ScratchDir dir;
  std::string many = "[HKLM\\Bad]\n";
  // With 25 errors in this file, a limit shared by all files could be used up before last.reg,
  // which is named after it on the command line.
  for (int i = 0; i < 25; ++i) many += "\"v\"=dword:zz\n";
  simtest::WriteFile(dir.Path() / "bad.reg", many);
  simtest::WriteFile(dir.Path() / "good.reg", "[HKLM\\Good]\n\"n\"=dword:1\n");
  simtest::WriteFile(dir.Path() / "platform.reg",
                     "#include \"part.reg\"\n[HKLM\\Platform]\n\"p\"=dword:2\n");
  // This file is reached only through platform.reg. Its error must drop its own key, while the
  // including file's key, which follows the include, is still printed.
  simtest::WriteFile(dir.Path() / "part.reg", "[HKLM\\Part]\n\"x\"=dword:\n");
  simtest::WriteFile(dir.Path() / "last.reg", "[HKLM\\Last\n");
  const simtest::Outcome outcome =
      simtest::RunSim({"reg", "platform.reg", "good.reg", "bad.reg", "last.reg"}, dir.Path());
  // The status tells of the errors even though keys were printed.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_TRUE(simtest::Has(outcome.out, "[HKEY_LOCAL_MACHINE\\Good]")) << outcome.out;
  EXPECT_TRUE(simtest::Has(outcome.out, "[HKEY_LOCAL_MACHINE\\Platform]")) << outcome.out;
  EXPECT_FALSE(simtest::Has(outcome.out, "Bad]")) << outcome.out;
  EXPECT_FALSE(simtest::Has(outcome.out, "Part]")) << outcome.out;
  // The value line has 10 characters up to and including the colon, so the missing digits are
  // reported at column 11.
  EXPECT_TRUE(simtest::Has(outcome.err, "part.reg:2:11: error:")) << outcome.err;
  EXPECT_TRUE(simtest::Has(outcome.err, "last.reg:1:11: error: expected ']' at end of key"))
      << outcome.err;
}

}  // namespace
