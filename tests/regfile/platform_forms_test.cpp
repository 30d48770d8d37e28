// The forms of real platform trees: conditionals as the image tools read them, the C-style
// #if family, variables from the build's environment, -D and -U, and includes found beside the
// file, on -I directories and without regard to letter case.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"
#include "temp_dir.h"

namespace regfile_test {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// "key\name" for each value set, "[key]" for each key made, in order.
std::string Names(const std::vector<regfile::Op>& ops) {
  // Keys come out without their root, so the text "[HKLM\A]" followed by "x"=dword:1 reads back as
  // "[A] A\x". Data and types are left out, so a case that must tell two results apart needs
  // different value names.
  std::string out;
  for (const regfile::Op& op : ops) {
    // The blank goes before every item but the first. The expected strings are compared exactly,
    // so a trailing blank would fail each case.
    if (!out.empty()) out += " ";
    // Every kind other than CreateKey is written as a value.
    out += op.kind == regfile::OpKind::CreateKey ? "[" + op.key.str() + "]"
                                                 : op.key.str() + "\\" + op.name;
  }
  return out;
}

// Gives each warning as "file:line:column: message [name]", in the order the parser reported them.
// The bracketed name is left off when it is empty. Tests compare the whole list, so an extra
// warning or a changed order fails them too.
std::vector<std::string> WarningTexts(const regfile::Result& result) {
  std::vector<std::string> out;
  for (const regfile::Error& w : result.warnings) {
    out.push_back(w.where.file.str() + ":" + std::to_string(w.where.line) + ":" +
                  std::to_string(w.where.column) + ": " + w.message +
                  (w.name.empty() ? "" : " [" + w.name + "]"));
  }
  return out;
}

// The rows fill this by position: the first braces after the names are the defines, then the
// environment, then the undefines. A row that needs only an environment must therefore put an
// empty {} before it. A new field belongs at the end, with a default, or the existing rows shift.
struct FormCase {
  // Becomes part of the gtest test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* text;
  const char* names;  // what Names() gives
  // Each entry is either "NAME" or "NAME=value", as after -D.
  std::set<std::string> defines = {};
  // Name and value pairs handed straight to the parser's options, so a case states its variables
  // here and sets none in the process.
  Environment environment = {};
  // Names to take away again, whether they came from the defines or from the environment: the last
  // row removes X from the first and y, written as Y, from the second.
  std::vector<std::string> undefines = {};
};

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<FormCase>& FormCases() {
  // In the row if_or_of_negated_terms NOSD0 is defined and NOSD1 is not: "NOSD0 !" is false,
  // "NOSD1 !" is true, and the value is read. With both defined both terms are false and only the
  // key remains. In hash_elif_chain R32 and R64 are both defined, yet A\r appears once, because
  // the first true branch shuts out the later ones. An undefined name counts as different from any
  // text: "= 1" fails for it and "!= USBSERIAL" holds.
  static const std::vector<FormCase> cases = {
      // ENDIF and ELSE: nothing after them is read.
      {"endif_with_the_ifs_name", "[HKLM\\A]\nIF X\n\"x\"=dword:1\nENDIF X\n\"y\"=dword:2\n",
       "[A] A\\x A\\y", {"X"}},
      {"endif_with_another_name_and_bang", "[HKLM\\A]\nIF X !\n\"x\"=dword:1\nENDIF Y !\n",
       "[A] A\\x"},
      {"endif_and_else_with_comments",
       "[HKLM\\A]\nIF X\n\"x\"=dword:1\nELSE ; not X\n\"y\"=dword:1\nENDIF ; X\n", "[A] A\\y"},
      {"endif_without_blank_before_comment", "[HKLM\\A]\nIF X\nENDIF;x\n\"z\"=dword:1\n",
       "[A] A\\z"},
      // IF with a value, compared as text without regard to case.
      {"if_value_equal", "[HKLM\\A]\nIF LOCALE=0411\n\"ja\"=dword:1\nENDIF\n", "[A] A\\ja", {},
       {{"LOCALE", "0411"}}},
      {"if_value_differs", "[HKLM\\A]\nIF LOCALE=0411\n\"ja\"=dword:1\nENDIF\n", "[A]", {},
       {{"LOCALE", "0409"}}},
      {"if_value_negated", "[HKLM\\A]\nIF _TGTPROJ=smartfon !\n\"pda\"=dword:1\nENDIF\n",
       "[A] A\\pda", {"_TGTPROJ=pda"}},
      {"if_value_case_ignored", "[HKLM\\A]\nIF _TGTPROJ=SmartFon\n\"phone\"=dword:1\nENDIF\n",
       "[A] A\\phone", {"_TGTPROJ=smartfon"}},
      {"if_value_of_undefined_name", "[HKLM\\A]\nIF NOPE=1\n\"x\"=dword:1\nENDIF\n", "[A]"},
      {"if_double_equals", "[HKLM\\A]\nIF BSP_USBFN == SERIAL\n\"ser\"=dword:1\nENDIF\n",
       "[A] A\\ser", {"BSP_USBFN=serial"}},
      {"if_double_equals_quoted", "[HKLM\\A]\nIF BOOT == \"1\"\n\"b\"=dword:1\nENDIF\n",
       "[A] A\\b", {"BOOT=1"}},
      {"if_not_equal", "[HKLM\\A]\nIF BSP_KITL != USBSERIAL\n\"k\"=dword:1\nENDIF\n", "[A] A\\k",
       {"BSP_KITL=ETHER"}},
      {"if_not_equal_when_equal", "[HKLM\\A]\nIF BSP_KITL != USBSERIAL\n\"k\"=dword:1\nENDIF\n",
       "[A]", {"BSP_KITL=usbserial"}},
      {"if_not_equal_of_undefined_name", "[HKLM\\A]\nIF BSP_KITL != USBSERIAL\n\"k\"=dword:1\nENDIF\n",
       "[A] A\\k"},
      {"if_or_of_negated_terms", "[HKLM\\A]\nIF NOSD0 ! || NOSD1 !\n\"sd\"=dword:1\nENDIF\n",
       "[A] A\\sd", {"NOSD0"}},
      {"if_or_all_false", "[HKLM\\A]\nIF NOSD0 ! || NOSD1 !\n\"sd\"=dword:1\nENDIF\n", "[A]",
       {"NOSD0", "NOSD1"}},
      {"if_and", "[HKLM\\A]\nIF A && B\n\"ab\"=dword:1\nENDIF\n", "[A]", {"A"}},
      {"if_bang_without_blank", "[HKLM\\A]\nIF NOI2C!\n\"i2c\"=dword:1\nENDIF\n", "[A] A\\i2c"},
      // #if, #elif, #else, #endif, indented with tabs.
      {"hash_if_defined", "[HKLM\\A]\n#if defined X\n\"x\"=dword:1\n#endif\n", "[A] A\\x", {"X"}},
      {"hash_if_not_defined", "[HKLM\\A]\n\t#if ! defined X\n\"x\"=dword:1\n\t#endif\n",
       "[A] A\\x"},
      {"hash_if_defined_in_parens_and_or",
       "[HKLM\\A]\n#if (defined A || defined(B)) && ! defined C\n\"x\"=dword:1\n#endif\n",
       "[A] A\\x", {"B"}},
      {"hash_if_bare_name", "[HKLM\\A]\n#if (defined A || B)\n\"x\"=dword:1\n#endif\n",
       "[A] A\\x", {"B=1"}},
      {"hash_if_bare_name_zero", "[HKLM\\A]\n#if B\n\"x\"=dword:1\n#endif\n", "[A]", {"B=0"}},
      {"hash_if_variable_compared",
       "[HKLM\\A]\n#if $(LOCALE)==0409\n\"en\"=dword:1\n#else\n\"other\"=dword:1\n#endif\n",
       "[A] A\\en", {}, {{"LOCALE", "0409"}}},
      {"hash_if_not_equal", "[HKLM\\A]\n#if $(LOCALE) != 0409\n\"x\"=dword:1\n#endif\n", "[A]",
       {"LOCALE=0409"}},
      {"hash_if_undefined_variable_reads_as_nothing",
       "[HKLM\\A]\n#if $(LANGS)==0412\n\"ko\"=dword:1\n#endif // $(LANGS)\n", "[A]"},
      {"hash_elif_chain",
       "[HKLM\\A]\n #if defined R16\n\"r\"=dword:16\n #elif defined R32\n\"r\"=dword:32\n"
       " #elif defined R64\n\"r\"=dword:64\n #else\n\"r\"=dword:0\n #endif\n",
       "[A] A\\r", {"R32", "R64"}},
      {"hash_else_when_none", "[HKLM\\A]\n#if defined X\n\"a\"=dword:1\n#elif defined Y\n"
       "\"b\"=dword:1\n#else\n\"c\"=dword:1\n#endif\n",
       "[A] A\\c"},
      {"hash_if_nested_in_branch_not_taken",
       "[HKLM\\A]\nIF X\n#if defined Y\n\"y\"=dword:1\n#else\n\"n\"=dword:1\n#endif\nENDIF\n",
       "[A]", {"Y"}},
      {"hash_ifdef_and_ifndef", "[HKLM\\A]\n#ifdef X\n\"x\"=dword:1\n#endif\n#ifndef X\n"
       "\"nx\"=dword:1\n#endif\n",
       "[A] A\\nx"},
      {"hash_endif_with_comment", "[HKLM\\A]\n#if defined X\n#endif ; ! defined X\n\"z\"=dword:1\n",
       "[A] A\\z"},
      // #undef.
      {"undef_of_a_define", "#define X 1\n#undef X\n[HKLM\\A]\nIF X\n\"x\"=dword:1\nENDIF\n",
       "[A]"},
      {"undef_of_an_environment_variable", "#undef bsp_x\n[HKLM\\A]\nIF BSP_X\n\"x\"=dword:1\nENDIF\n",
       "[A]", {}, {{"BSP_X", "1"}}},
      // The environment: names without regard to case; empty is not set; -D overrides, -U
      // removes.
      {"environment_name_in_any_case", "[HKLM\\$(_tgtproj)]\nIF bsp_nodisplay\n\"x\"=dword:1\nENDIF\n",
       "[pda] pda\\x", {}, {{"_TGTPROJ", "pda"}, {"BSP_NODISPLAY", "1"}}},
      {"empty_environment_variable_is_not_set",
       "[HKLM\\A]\nIF BSP_NODISPLAY\n\"x\"=dword:1\nENDIF\n", "[A]", {}, {{"BSP_NODISPLAY", ""}}},
      {"define_overrides_environment", "[HKLM\\$(TGT)]\n", "[mine]", {"TGT=mine"},
       {{"tgt", "theirs"}}},
      {"undefine_removes_environment_and_define",
       "[HKLM\\A]\nIF X\n\"x\"=dword:1\nENDIF\nIF Y\n\"y\"=dword:1\nENDIF\n", "[A]", {"X"},
       {{"y", "1"}}, {"X", "Y"}},
  };
  return cases;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FormCase.
// Without it gtest would print a failing parameter as raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; all that differs between the tests is in the parameter.
class PlatformForm : public ::testing::TestWithParam<FormCase> {};

// One test per row: the row's three settings go into the options, the text is parsed, and the list
// of operations must match exactly. Warnings are not looked at here.
TEST_P(PlatformForm, ReadsAsTheImageToolsDo) {
  const FormCase& c = GetParam();
  regfile::Options options;
  options.defines = c.defines;
  options.environment = c.environment;
  options.undefines = c.undefines;
  // kFile is only the name that positions are reported under. The directory is where includes
  // would be looked up; these texts have none, so it need not exist.
  const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", options);
  // gtest evaluates the streamed message only when the check fails, that is when there is an
  // error, so front() is never called on an empty list.
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Names(result.ops), c.names);
}

// Runs the suite once for each row. The full name of a test is like
// Forms/PlatformForm.ReadsAsTheImageToolsDo/if_and, which can be given to --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Forms, PlatformForm, ::testing::ValuesIn(FormCases()),
                         [](const ::testing::TestParamInfo<FormCase>& row) {
                           // Uses the row's name in place of gtest's running number, so adding a
                           // row in the middle does not rename the others. gtest refuses duplicate
                           // or ill-formed names when it registers the tests.
                           return std::string(row.param.name);
                         });

// Unlike FormCase, the name here only labels a failure, so it need not follow gtest's naming
// rules.
struct BadFormCase {
  const char* name;
  const char* text;
  const char* error;  // file:line:column: message
  std::set<std::string> defines = {};
};

// Columns count from 1 and may point one past the end: "IF X ==" has 7 characters and the missing
// value is reported at column 8. Column 0 goes with errors about how the blocks fit together, such
// as an #endif inside an IF or an #if that is never closed; the latter is placed on the line of
// the #if, not at the end of the text.
TEST(PlatformForms, BadConditionalsAreErrorsAtTheirColumn) {
  // The column is that of the text as written, before escapes are read: in the last row the value
  // holds two backslashes before $(ROOT), both are counted, and the token stands at column 9.
  const std::vector<BadFormCase> cases = {
      {"comparison_without_value", "IF X ==\nENDIF\n",
       "t.reg:1:8: IF: expected a value after the comparison"},
      {"if_trailing_word", "IF X = 1 2\nENDIF\n",
       "t.reg:1:10: IF: expected '!', '=', '==', '!=', '||', '&&' or end of line after X"},
      {"hash_if_without_condition", "#if\n#endif\n", "t.reg:1:4: #if: expected a condition"},
      {"hash_if_unclosed_paren", "#if (defined X\n#endif\n", "t.reg:1:15: #if: expected ')'"},
      {"hash_if_trailing", "#if defined X Y\n#endif\n",
       "t.reg:1:15: #if: expected &&, ||, ==, != or end of line"},
      {"hash_endif_closing_an_IF", "IF X\n#endif\n",
       "t.reg:2:0: #endif inside the IF of line 1: expected ELSE or ENDIF"},
      {"ENDIF_closing_a_hash_if", "#if defined X\nENDIF\n",
       "t.reg:2:0: ENDIF inside the #if of line 1: expected #elif, #else or #endif"},
      {"hash_elif_after_else", "#if defined X\n#else\n#elif defined Y\n#endif\n",
       "t.reg:3:0: #elif after the #else of the #if of line 1"},
      {"hash_if_without_endif", "\n#if defined X\n", "t.reg:2:0: #if without #endif"},
      {"hash_error_when_reached", "#if ! defined KEYBD\n#error KEYBD must be set\n#endif\n",
       "t.reg:2:1: #error KEYBD must be set"},
      {"undefined_variable_at_its_column", "[HKLM\\A]\n\"p\"=\"x\\\\$(ROOT)\"\n",
       "t.reg:2:9: unresolved token $(ROOT): ROOT is not defined"},
  };
  for (const BadFormCase& c : cases) {
    // Adds the row's name to any failure below, as all rows share one test.
    SCOPED_TRACE(c.name);
    regfile::Options options;
    options.defines = c.defines;
    const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", options);
    // This must be an ASSERT, because front() on an empty list is undefined. It also ends the
    // whole test, so the rows after a text that parses without error are not run.
    ASSERT_FALSE(result.errors.empty()) << Names(result.ops);
    const regfile::Error& e = result.errors.front();
    // The position is put together by hand because Text() gives the file and line without the
    // column.
    EXPECT_EQ(e.where.file.str() + ":" + std::to_string(e.where.line) + ":" +
                  std::to_string(e.where.column) + ": " + e.message,
              c.error);
  }
}

// The same undefined variable is treated differently by place: in a key or a value it is an error
// with this hint, in an #if it reads as nothing, and in an #include it leads to a skipped file and
// a warning.
TEST(PlatformForms, UndefinedVariableHintsAtDefiningIt) {
  const regfile::Result result =
      regfile::ParseText("[HKLM\\$(ROOT)]\n", kFile, "/nonexistent", {});
  ASSERT_FALSE(result.errors.empty());
  EXPECT_EQ(result.errors.front().hint, "define it with -D ROOT=... or in the environment");
}

// X is not defined, so the #error lies in a branch not taken and is not reported. The #message is
// reached; it arrives in the list of warnings, told apart by its severity, with its variables
// replaced.
TEST(PlatformForms, ErrorNotReachedAndMessageIsANote) {
  const regfile::Result result = regfile::ParseText(
      "#if defined X\n#error X is not for this board\n#endif\n#message built for $(BOARD)\n",
      kFile, "/nonexistent", [] {
        // The lambda is called on the spot, which lets the options be filled in within the
        // argument list.
        regfile::Options o;
        o.defines = {"BOARD=evm"};
        return o;
      }());
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  // An ASSERT, since element 0 is read next.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_EQ(result.warnings[0].severity, regfile::Severity::Note);
  EXPECT_EQ(result.warnings[0].message, "#message built for evm");
}

// Includes on disk: beside the file, then each -I directory in order, each component in any
// case; a file that is not there is a warning and the parse goes on.
TEST(PlatformIncludes, FoundBesideThenOnEachDirectoryInOrderIgnoringCase) {
  // Three includes, one for each way of finding a file: by a full path from a variable, on the
  // first directory, and on the second directory in another letter case.
  TempDir dir;
  // The text to parse is passed as a string below. This empty file puts bsp/FILES on disk, the
  // directory the call gives as the text's own.
  dir.Write("bsp/FILES/platform.reg", "");
  // The include spells this path as src\drivers\dm9000a\dm9000.reg, so on a file system that heeds
  // case it can only be found by matching each component without regard to case.
  dir.Write("bsp/SRC/DRIVERS/DM9000A/DM9000.reg", "[HKLM\\Eth]\n");
  // Both common.reg files exist, and their keys differ so that the result shows which one was
  // read.
  dir.Write("first/common.reg", "[HKLM\\First]\n");
  dir.Write("second/common.reg", "[HKLM\\Second]\n");
  dir.Write("second/only.reg", "[HKLM\\Only]\n");
  regfile::Options options;
  // The order matters: common.reg is taken from "first", so [Second] must not appear, while
  // ONLY.REG is not in "first" and is found as only.reg in "second".
  options.includeDirs = {dir.Path() / "first", dir.Path() / "second"};
  // The value is a native path while the include goes on with backslashes, so the expanded path
  // may hold both separators and must still open.
  options.environment = {{"_TARGETPLATROOT", (dir.Path() / "bsp").string()}};
  const regfile::Result result = regfile::ParseText(
      "#include \"$(_TARGETPLATROOT)\\src\\drivers\\dm9000a\\dm9000.reg\"\n"
      "#include \"common.reg\"\n#include \"ONLY.REG\"\n",
      "platform.reg", dir.Path() / "bsp/FILES", options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Names(result.ops), "[Eth] [First] [Only]");
  // A failed lookup would only be a warning and leave the errors empty, so the warnings have to be
  // checked as well.
  EXPECT_TRUE(result.warnings.empty()) << WarningTexts(result).front();
}

// Both places hold a common.reg, so nothing but the search order decides between [Here] and
// [There].
TEST(PlatformIncludes, BesideTheFileComesBeforeTheDirectories) {
  TempDir dir;
  dir.Write("here/common.reg", "[HKLM\\Here]\n");
  dir.Write("inc/common.reg", "[HKLM\\There]\n");
  regfile::Options options;
  options.includeDirs = {dir.Path() / "inc"};
  // As the parser gets text and not a file, the third argument says which directory counts as
  // beside it.
  const regfile::Result result =
      regfile::ParseText("#include \"common.reg\"\n", "p.reg", dir.Path() / "here", options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Names(result.ops), "[Here]");
}

// Covers four reasons to skip an include: a path that does not exist after expansion, the same
// inside an included file, a variable without a value, and a directory in place of a file.
TEST(PlatformIncludes, MissingFilesAreWarningsNamingTheFileAsWrittenAndExpanded) {
  TempDir dir;
  dir.Write("sub/a.reg", "\n#include \"..\\nowhere.reg\"\n[HKLM\\A]\n");
  regfile::Options options;
  // Only this variable is set. The warning can thus show the expanded path for _PUBLICROOT,
  // whereas for DRIVERS_DIR there is none to show and the undefined name is the reason given.
  options.environment = {{"_PUBLICROOT", "/wince/public"}};
  const regfile::Result result = regfile::ParseText(
      "#include \"$(_PUBLICROOT)\\common\\oak\\files\\common.reg\"\n#include \"sub/a.reg\"\n"
      "#include \"$(DRIVERS_DIR)\\keybd\\keybd.reg\"\n#include \"sub\"\n[HKLM\\B]\n",
      "main.reg", dir.Path(), options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  // [A] comes first because the contents of sub/a.reg take the place of its include, ahead of the
  // rest of the main text.
  EXPECT_EQ(Names(result.ops), "[A] [B]");
  // Column 10 is the opening quote, after the 8 characters of #include and a blank. The expanded
  // path is added only where it differs from the written one. A warning from an included file
  // carries that file's own name and line. The reasons after "cannot open the file" are the
  // system's error texts, so the test depends on their wording.
  EXPECT_EQ(WarningTexts(result),
            (std::vector<std::string>{
                "main.reg:1:10: #include \"$(_PUBLICROOT)\\common\\oak\\files\\common.reg\" "
                "(\"/wince/public\\common\\oak\\files\\common.reg\") skipped: cannot open the "
                "file: No such file or directory [missing-include]",
                "sub/a.reg:2:10: #include \"..\\nowhere.reg\" skipped: cannot open the file: No "
                "such file or directory [missing-include]",
                "main.reg:3:10: #include \"$(DRIVERS_DIR)\\keybd\\keybd.reg\" skipped: "
                "$(DRIVERS_DIR) is not defined [missing-include]",
                "main.reg:4:10: #include \"sub\" skipped: cannot open the file: Is a directory "
                "[missing-include]"}));
  // Guards the index below, since the EXPECT above does not stop the test when the list is too
  // short.
  ASSERT_GE(result.warnings.size(), 2u);
  // The second warning comes from sub/a.reg, so it must carry the place it was included from. This
  // has to hold before the pointer-like member is followed.
  ASSERT_TRUE(result.warnings[1].where.includedFrom);
  EXPECT_EQ(result.warnings[1].where.includedFrom->site.line, 2);
}

}  // namespace
}  // namespace regfile_test

namespace regfile_test {
namespace {

// Here the operations are compared in full, with type, bytes and line, where FormCase looks at
// names only.
struct ValueFormCase {
  const char* name;
  const char* text;
  std::vector<regfile::Op> ops;
  // Left empty, it means that no warning may be given, not that warnings are ignored.
  std::vector<std::string> warnings = {};
};

// Value lines as platform trees write them.
TEST(PlatformValues, ReadAsTheImageToolsDo) {
  const std::vector<ValueFormCase> cases = {
      {"multi_sz_continued_after_a_trailing_comma",
       "[HKLM\\A]\n\"IClass\"=multi_sz:\"{a}\",\n\t\t\"{b}\",\n\n  ; the last one\n  \"{c}\"\n"
       "\"n\"=dword:1\n",
       {Create("A", 1), Set("A", "IClass", 7, Cat({Sz("{a}"), Sz("{b}"), Sz("{c}"), {0, 0}}), 2),
        Set("A", "n", 4, {1, 0, 0, 0}, 7)}},
      {"trailing_comma_before_a_value_line_ends_the_list",
       "[HKLM\\A]\n\"m\"=multi_sz:\"a\",\n\"n\"=dword:2\n",
       {Create("A", 1), Set("A", "m", 7, Cat({Sz("a"), {0, 0}}), 2),
        Set("A", "n", 4, {2, 0, 0, 0}, 3)}},
      {"trailing_comma_before_endif_ends_the_list",
       "IF X !\n[HKLM\\A]\n\"m\"=multi_sz:\"a\",\nENDIF\n",
       {Create("A", 2), Set("A", "m", 7, Cat({Sz("a"), {0, 0}}), 3)}},
      {"hex_bytes_of_one_digit", "[HKLM\\A]\n\"h\"=hex:1,0,a,ff\n",
       {Create("A", 1), Set("A", "h", 3, {1, 0, 0xa, 0xff}, 2)}},
      {"ctrl_z_at_the_end", "[HKLM\\A]\r\n\"n\"=dword:3\r\n\x1A",
       {Create("A", 1), Set("A", "n", 4, {3, 0, 0, 0}, 2)}},
      {"ctrl_z_then_line_break", "[HKLM\\A]\n\x1A\n", {Create("A", 1)}},
      {"ruled_heading_passed_over",
       "[HKLM\\A]\n-------- HIVE BASE REGISTRY --------\n==== end ====\n\"n\"=dword:1\n",
       {Create("A", 1), Set("A", "n", 4, {1, 0, 0, 0}, 4)},
       {"t.reg:2:1: line of '-' and words passed over: it is neither a key, a value nor a "
        "comment [unparsed-line]",
        "t.reg:3:1: line of '=' and words passed over: it is neither a key, a value nor a "
        "comment [unparsed-line]"}},
      {"value_name_without_quotes_passed_over",
       "[HKLM\\A]\n   Default=dword:0   ; D0\n\"n\"=dword:1\n",
       {Create("A", 1), Set("A", "n", 4, {1, 0, 0, 0}, 3)},
       {"t.reg:2:4: value line without quotes around its name passed over: write \"Default\"= "
        "[unparsed-line]"}},
  };
  for (const ValueFormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", {});
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
    // Both sides go through the same Dump, so a difference shows up as readable text.
    EXPECT_EQ(Dump(result.ops), Dump(c.ops));
    EXPECT_EQ(WarningTexts(result), c.warnings);
  }
}

// Marks the limit of what the test above lets pass with a warning. Dashes with words are passed
// over, but a single "-" is an error; Default=dword:0 is passed over, but without the '=' it is an
// error. A quoted name with no '=' after it stays an error even behind a trailing comma.
TEST(PlatformValues, ALineThatStartsAsAValueAndIsMalformedStaysAnError) {
  // These are the results of Text(), so they carry file and line but no column.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"[HKLM\\A]\n\"m\"=multi_sz:\"a\",\n\"b\" \"c\"\n", "t.reg:3: expected '=' after value name"},
      {"[HKLM\\A]\n\"h\"=hex:1,2g\n", "t.reg:2: hex: expected ',' between bytes"},
      {"[HKLM\\A]\n-\n", "t.reg:2: expected '[key]', '\"name\"=', '@=', ';', IF, ELSE, ENDIF, "
                         "#define or #include"},
      {"[HKLM\\A]\nDefault dword:0\n", "t.reg:2: expected '[key]', '\"name\"=', '@=', ';', IF, "
                                       "ELSE, ENDIF, #define or #include"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const regfile::Result result = regfile::ParseText(text, kFile, "/nonexistent", {});
    ASSERT_FALSE(result.errors.empty()) << Names(result.ops);
    EXPECT_EQ(result.errors.front().Text(), error);
  }
}

}  // namespace
}  // namespace regfile_test

namespace regfile_test {
namespace {

// Turns UTF-16 data, low byte first, into plain text with '|' for each 16-bit zero, so that
// terminators can be seen: the bytes of "x" and its zero give "x|". Only the low byte of a
// character is kept, which suits ASCII text alone.
std::string Utf16Of(const regfile::ValueData& data) {
  std::string out;
  // Testing i + 1 against the size leaves out an odd last byte and gives an empty result for empty
  // data; size() - 1 would wrap around there.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    // Both bytes must be zero, because a character such as U+0100 has a zero low byte too.
    if (data[i] == 0 && data[i + 1] == 0) {
      out += '|';
      continue;
    }
    out += static_cast<char>(data[i]);
  }
  return out;
}

// LOC_ tokens take the text of the locale's string files: beside the platform
// (INTLTRNS\<LOCALE>), from $(_TARGETPLATROOT)\FILES\INTLTRNS\<LOCALE>, or from --strings.
TEST(PlatformStrings, TokensTakeTheLocalesText) {
  TempDir dir;
  // Covers the #define form with a comment line, CR LF line ends and a tab before the text; the
  // file for 0411 below uses the form without #define. The directories are also spelled in another
  // case than INTLTRNS.
  dir.Write("bsp/Files/IntlTrns/0409/board.str",
            "// strings\r\n#define LOC_BOARD \"Vexa Board\"\r\n#define LOC_COM1\t\"Serial on COM1:\"\r\n");
  dir.Write("bsp/Files/IntlTrns/0411/board.str", "LOC_BOARD \"Vexa ja\"\n");
  // Files in a directory from --strings are read without a locale directory in between, and the
  // extension may be in capitals.
  dir.Write("more/extra.STR", "LOC_EXTRA \"from --strings\"\n");
  // A token is replaced when it stands bare, when it is the whole of a quoted string, and as an
  // element of a multi_sz list.
  const std::string text =
      "[HKLM\\A]\n\"Name\"=LOC_BOARD ; the board\n\"Friendly\"=\"LOC_COM1\"\n"
      "\"List\"=multi_sz:LOC_COM1,\"x\",LOC_EXTRA\n\"Gone\"=LOC_NOT_THERE\n";
  // No LOCALE is set, and the strings of 0409 are used.
  regfile::Options options;
  options.stringDirs = {dir.Path() / "more"};
  const regfile::Result result =
      regfile::ParseText(text, "platform.reg", dir.Path() / "bsp/Files", options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  // One key and four values; the checks below index up to 4.
  ASSERT_EQ(result.ops.size(), 5u);
  EXPECT_EQ(Utf16Of(result.ops[1].data), "Vexa Board|");
  EXPECT_EQ(Utf16Of(result.ops[2].data), "Serial on COM1:|");
  // Each string has its own zero and the list has one more, hence the two bars at the end.
  EXPECT_EQ(Utf16Of(result.ops[3].data), "Serial on COM1:|x|from --strings||");
  EXPECT_EQ(Utf16Of(result.ops[4].data), "LOC_NOT_THERE|");
  // The two files are board.str of 0409 and extra.STR; the one of 0411 is not counted. A missing
  // string is not an error, and the token's own text is stored.
  EXPECT_EQ(WarningTexts(result),
            (std::vector<std::string>{
                "platform.reg:5:8: LOC_NOT_THERE has no string (not in the 2 string files of "
                "locale 0409): the value keeps the token's text [unresolved-loc]"}));

  // Another locale, and the platform found through the build's variable.
  regfile::Options japanese;
  // The text's directory is now the top of the temporary tree, which has no string directory
  // beside it, so the strings can only be reached through _TARGETPLATROOT. LOCALE then picks 0411
  // over 0409.
  japanese.environment = {{"LOCALE", "0411"},
                          {"_TARGETPLATROOT", (dir.Path() / "bsp").string()}};
  const regfile::Result other =
      regfile::ParseText("[HKLM\\A]\n\"Name\"=LOC_BOARD\n", "p.reg", dir.Path(), japanese);
  ASSERT_TRUE(other.errors.empty()) << other.errors.front().Text();
  EXPECT_EQ(Utf16Of(other.ops[1].data), "Vexa ja|");
}

// With no string file at all the warning names the option to use, where the test above reports how
// many files were searched. The column is 3, as the token follows the two characters "@=".
TEST(PlatformStrings, WithoutStringFilesTheWarningSaysWhereToGiveThem) {
  const regfile::Result result =
      regfile::ParseText("[HKLM\\A]\n@=LOC_X\n", kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(WarningTexts(result),
            (std::vector<std::string>{
                "t.reg:2:3: LOC_X has no string (no string file of locale 0409 found beside the "
                "platform (give --strings DIR)): the value keeps the token's text "
                "[unresolved-loc]"}));
}

}  // namespace
}  // namespace regfile_test
