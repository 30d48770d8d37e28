// What the importer skips on purpose is reported as a warning naming file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

// Parses small registry texts held in memory and checks both the ops that come out and the notes
// about what was passed over. Each test first asserts that there are no errors, so ops and notes
// are compared only for a text that parsed. Notes travel by two routes: a section under another
// root lands in foreignKeys with its place, while an empty string in a multi_sz list lands in
// warnings and the value is still stored. Texts flattens the warnings to their printed lines, so
// one vector comparison checks number, order and wording.
std::vector<std::string> Texts(const std::vector<regfile::Error>& warnings) {
  std::vector<std::string> out;
  for (const regfile::Error& w : warnings) out.push_back(w.Text());
  return out;
}

// Carries no state: it lets the one test body below run once for each root spelling, the
// lower-case one included.
class ForeignRoot : public ::testing::TestWithParam<const char*> {};

// The platform has these roots; whether a key under one matters depends on what the run reads,
// so the importer only notes them (the run's warnings decide).
TEST_P(ForeignRoot, SectionAndItsValuesAreSkippedAndNoted) {
  const std::string root = GetParam();
  const std::string text = "[HKLM\\A]\n[" + root +
                           "\\Software\\X]\n\"a\"=\"b\"\n@=dword:1\n[HKLM\\B]\n\"c\"=\"d\"\n"
                           "[-" +
                           root + "\\Y]\n";
  const regfile::Result result = regfile::ParseText(text, kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Dump(result.ops), Dump({Create("A", 1), Create("B", 5), Set("B", "c", 1, Sz("d"), 6)}));
  EXPECT_EQ(Texts(result.warnings), std::vector<std::string>{});
  ASSERT_EQ(result.foreignKeys.size(), 2u);
  EXPECT_EQ(result.foreignKeys[0].root, root);
  EXPECT_EQ(result.foreignKeys[0].path, "Software\\X");
  EXPECT_FALSE(result.foreignKeys[0].remove);
  EXPECT_EQ(result.foreignKeys[0].where.line, 2);
  // The path is what follows the root, so a deletion of the root's Y is noted as plain Y with
  // remove set.
  EXPECT_EQ(result.foreignKeys[1].path, "Y");
  EXPECT_TRUE(result.foreignKeys[1].remove);
  EXPECT_EQ(result.foreignKeys[1].where.line, 7);
}

INSTANTIATE_TEST_SUITE_P(Roots, ForeignRoot,
                         ::testing::Values("HKEY_CURRENT_USER", "HKCU", "HKEY_CLASSES_ROOT", "HKCR",
                                           "HKEY_USERS", "HKU", "hkey_current_user"));

TEST(Warnings, EmptyStringInsideMultiSzIsStoredAndReported) {
  const regfile::Result result = regfile::ParseText(
      "[HKLM\\A]\n\"m\"=multi_sz:\"a\",\\\n\"\",\"b\"\n", kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Dump(result.ops),
            Dump({Create("A", 1), Set("A", "m", 7, Cat({Sz("a"), Sz(""), Sz("b"), {0, 0}}), 2)}));
  EXPECT_EQ(
      Texts(result.warnings),
      (std::vector<std::string>{"t.reg:3: empty string in multi_sz: readers stop the list there"}));
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].where.column, 1);  // the string's opening quote
}

// One warning for the value, at the column of the first empty string, however many there are.
TEST(Warnings, EmptyStringsInsideMultiSzAreOneWarningAtTheFirst) {
  const regfile::Result result = regfile::ParseText(
      "[HKLM\\A]\n\"m\"=multi_sz:\"a\",\"\",\"b\",\"\",\"\"\n\"n\"=multi_sz:\"\",\"c\"\n", kFile,
      "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Texts(result.warnings),
            (std::vector<std::string>{
                "t.reg:2: 3 empty strings in multi_sz: readers stop the list at this one, the first",
                "t.reg:3: empty string in multi_sz: readers stop the list there"}));
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[0].where.column, 18);  // after "m"=multi_sz:"a",
  EXPECT_EQ(result.warnings[1].where.column, 14);
}

TEST(Warnings, AnEmptyListWrittenAsOneEmptyStringIsNoWarning) {
  const regfile::Result result =
      regfile::ParseText("[HKLM\\A]\n\"m\"=multi_sz:\"\"\n", kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Dump(result.ops), Dump({Create("A", 1), Set("A", "m", 7, Cat({Sz(""), {0, 0}}), 2)}));
  EXPECT_EQ(Texts(result.warnings), std::vector<std::string>{});
}

TEST(Warnings, CleanFileHasNone) {
  const regfile::Result result = regfile::ParseText(
      "REGEDIT4\n[HKLM\\A]\n\"m\"=multi_sz:\"a\",\"b\"\n\"s\"=\"\"\n", kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Texts(result.warnings), std::vector<std::string>{});
  // One create and two sets: an empty plain string is an ordinary value and draws no warning.
  EXPECT_EQ(result.ops.size(), 3u);
}

}  // namespace
}  // namespace regfile_test
