// #include: lines land in place, paths are relative to the including file, and errors in an
// included file name that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"
#include "temp_dir.h"

namespace regfile_test {
namespace {

namespace fs = std::filesystem;

// Writes small trees of files to a temporary directory, or serves them from a map, parses the top
// one, and compares either the ops, each with its file and line, or the text of the first error.
// The successful parses come first, then failures to read the top file, then a table of include
// errors run as one parameterized test. Expected paths of included files are normalized by text
// alone, because the parse reports sub/../c.reg as c.reg.
std::string Normal(const fs::path& p) { return p.lexically_normal().string(); }

TEST(Include, LinesLandInPlaceWithEachFilesOwnHeaderAndPaths) {
  TempDir dir;
  const fs::path main = dir.Write("main.reg",
                                  "REGEDIT4\n"
                                  "[HKLM\\Main]\n"
                                  "\"before\"=hex(2):41,00\n"
                                  "#include \"sub\\a.reg\"\n"
                                  "\"after\"=\"$(FROM_B)\"\n");
  // The version header here covers this file's lines only: 41,00 stays two bytes, while the same
  // digits in main.reg become four. The key Main is still open on entry, so "fromA" belongs to it.
  dir.Write("sub/a.reg",
            "Windows Registry Editor Version 5.00\n"
            "\"fromA\"=hex(2):41,00\n"
            "#include \"b.reg\"\n"
            "#include \"../c.reg\"\n"
            "[HKLM\\FromA]\n");
  // Without a header the file counts as ANSI even though a version 5.00 file includes it, so 42,00
  // is widened to 42,00,00,00.
  dir.Write("sub/b.reg", "\"fromB\"=hex(2):42,00\n#define FROM_B yes\n");
  // Reached from sub/a.reg as ../c.reg, so the path is resolved from sub, not from the directory
  // of main.reg.
  dir.Write("c.reg", "[HKLM\\FromC]\n");

  const regfile::Result result = regfile::ParseFile(main, {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  const std::string m = main.string();
  const std::string a = Normal(dir.Path() / "sub/a.reg");
  const std::string b = Normal(dir.Path() / "sub/b.reg");
  const std::string c = Normal(dir.Path() / "c.reg");
  // main.reg and b.reg are ANSI (hex(2) widened), a.reg is version 5.00 (as written). The key
  // opened last in a.reg is the one "after" goes to, and b.reg's define reaches main.reg.
  EXPECT_EQ(Dump(result.ops),
            Dump({Create("Main", 2, m), Set("Main", "before", 2, {0x41, 0, 0, 0}, 3, m),
                  Set("Main", "fromA", 2, {0x41, 0}, 2, a),
                  Set("Main", "fromB", 2, {0x42, 0, 0, 0}, 1, b), Create("FromC", 1, c),
                  Create("FromA", 5, a), Set("FromA", "after", 1, Sz("yes"), 5, m)}));
}

TEST(Include, PathsComeFromDefinesAndUtf16FilesAreRead) {
  TempDir dir;
  // Little-endian byte-order mark; the loop then appends each ASCII character as a two-byte unit,
  // low byte first. The CR LF at the end must not show up in the value.
  std::string utf16 = "\xFF\xFE";
  for (const char ch : std::string("\"w\"=\"x\"\r\n")) {
    utf16.push_back(ch);
    utf16.push_back('\0');
  }
  dir.Write("parts/wide.reg", utf16);
  regfile::Options options;
  options.defines = {"PARTS=parts"};
  // The directory is passed apart from the name "main.reg", so files are looked up under it while
  // the ops carry the short name parts/wide.reg. The define is expanded inside the quotes, the
  // backslash works as a separator, and the comment after the path is ignored.
  const regfile::Result result = regfile::ParseText(
      "[HKLM\\A]\n#include \"$(PARTS)\\wide.reg\" ; comment\n", "main.reg", dir.Path(), options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(Dump(result.ops),
            Dump({Create("A", 1, "main.reg"), Set("A", "w", 1, Sz("x"), 1, "parts/wide.reg")}));
}

// No directory called virtual is needed, since the top file and the include both go through
// readFile. The order of the requests shows that the include is joined to its includer's directory
// before the reader is asked.
TEST(Include, ReaderFromOptionsReplacesTheDisk) {
  const std::map<std::string, std::string> files = {
      {"virtual/main.reg", "[HKLM\\A]\n#include \"inc/x.reg\"\n"},
      {"virtual/inc/x.reg", "\"v\"=dword:7\n"},
  };
  std::vector<std::string> asked;
  regfile::Options options;
  options.readFile = ReaderOf(files, &asked);
  const regfile::Result result = regfile::ParseFile("virtual/main.reg", options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(asked, (std::vector<std::string>{"virtual/main.reg", "virtual/inc/x.reg"}));
  EXPECT_EQ(Dump(result.ops), Dump({Create("A", 1, "virtual/main.reg"),
                                    Set("A", "v", 4, {7, 0, 0, 0}, 1, "virtual/inc/x.reg")}));
}

TEST(Include, FirstFileThatCannotBeReadIsAnErrorOfTheWholeFile) {
  TempDir dir;
  const fs::path missing = dir.Path() / "missing.reg";
  regfile::Result result = regfile::ParseFile(missing, {});
  ASSERT_FALSE(result.errors.empty());
  EXPECT_EQ(result.errors.front().Text(),
            missing.string() + ": cannot open file: No such file or directory");
  EXPECT_EQ(result.errors.front().where.line, 0);

  regfile::Options small;
  // "REGEDIT4" and its line break are 9 bytes, well over this limit of 4.
  small.limits.fileBytes = 4;
  const fs::path big = dir.Write("big.reg", "REGEDIT4\n");
  result = regfile::ParseFile(big, small);
  ASSERT_FALSE(result.errors.empty());
  EXPECT_EQ(result.errors.front().Text(), big.string() + ": file is larger than 4 bytes");

  result = regfile::ParseFile(dir.Path(), {});
  ASSERT_FALSE(result.errors.empty());
  EXPECT_EQ(result.errors.front().Text(), dir.Path().string() + ": cannot open file: Is a directory");
}

// One failing parse: the files to write and the first error expected, as Text() gives it, with a
// line but no column. Rows that leave out limits get the defaults.
struct IncludeErrorCase {
  const char* name;
  std::string main;                                        // main.reg's text
  std::vector<std::pair<std::string, std::string>> files;  // other files: path, text
  std::string error;
  regfile::Limits limits = {};
  // gtest shows the row by name.
  friend void PrintTo(const IncludeErrorCase& c, std::ostream* os) { *os << c.name; }
};

// The top file counts as a level. With 3, main.reg, f1.reg and f2.reg fit, and the #include of
// f3.reg is refused at f2.reg:2.
regfile::Limits WithDepth(int depth) {
  regfile::Limits l;
  l.includeDepth = depth;
  return l;
}
// Counts #include lines, not distinct files: with 2, the third include of the same e.reg fails.
// Repeating a file one after another is no cycle.
regfile::Limits WithIncludes(int count) {
  regfile::Limits l;
  l.includes = count;
  return l;
}
// Applies to the included file: a.reg has 12 bytes against a limit of 10, and the error is placed
// at the #include line. The 17 bytes of main.reg, handed over as text, do not trip it.
regfile::Limits WithFileBytes(std::uintmax_t bytes) {
  regfile::Limits l;
  l.fileBytes = bytes;
  return l;
}

// A cycle is reported at the #include that closes it, with the chain from main.reg on;
// ./../sub/a.reg is recognized because paths are compared after normalizing. In the rows about IF,
// X is undefined, so "IF X !" is taken and a.reg is really read. Conditions and continued hex
// values both end with their file, which is why "  02" in main.reg is read as a line of its own.
const std::vector<IncludeErrorCase>& ErrorCases() {
  static const std::vector<IncludeErrorCase> cases = {
      {"error_in_included_file",
       "[HKLM\\A]\n#include \"sub/a.reg\"\n",
       {{"sub/a.reg", "\"ok\"=dword:1\n\"bad\" 1\n"}},
       "sub/a.reg:2: expected '=' after value name"},
      {"error_in_include_relative_to_including_file",
       "[HKLM\\A]\n#include \"sub/a.reg\"\n",
       {{"sub/a.reg", "#include \"b.reg\"\n"}, {"sub/b.reg", "\n\n\"x\"=dword:\n"}},
       "sub/b.reg:3: dword: expected 1 to 8 hex digits"},
      {"include_cycle",
       "#include \"a.reg\"\n",
       {{"a.reg", "\n#include \"b.reg\"\n"}, {"b.reg", "#include \"a.reg\"\n"}},
       "b.reg:1: include cycle: main.reg -> a.reg -> b.reg -> a.reg"},
      {"file_includes_itself",
       "#include \"main.reg\"\n",
       {},
       "main.reg:1: include cycle: main.reg -> main.reg"},
      {"cycle_through_another_spelling",
       "#include \"sub/a.reg\"\n",
       {{"sub/a.reg", "#include \"./../sub/a.reg\"\n"}},
       "sub/a.reg:1: include cycle: main.reg -> sub/a.reg -> sub/a.reg"},
      {"included_file_leaves_if_open",
       "#include \"a.reg\"\n",
       {{"a.reg", "\nIF X\n"}},
       "a.reg:2: IF without ENDIF"},
      {"included_file_cannot_close_includers_if",
       "IF X !\n#include \"a.reg\"\nENDIF\n",
       {{"a.reg", "ENDIF\n"}},
       "a.reg:1: ENDIF without IF"},
      {"continuation_ends_with_included_file",
       "#include \"a.reg\"\n  02\n",
       {{"a.reg", "[HKLM\\A]\n\"h\"=hex:01,\\\n"}},
       "main.reg:2: expected '[key]', '\"name\"=', '@=', ';', IF, ELSE, ENDIF, #define or "
       "#include"},
      {"bad_encoding_in_included_file",
       "#include \"a.reg\"\n",
       {{"a.reg", "\xFE\xFFx\n"}},
       "a.reg:1: UTF-16 big-endian text: expected UTF-8 or UTF-16LE with byte-order mark"},
      {"includes_nested_too_deep",
       "#include \"f1.reg\"\n",
       {{"f1.reg", "#include \"f2.reg\"\n"}, {"f2.reg", "\n#include \"f3.reg\"\n"}, {"f3.reg", ""}},
       "f2.reg:2: #include nests files deeper than 3",
       WithDepth(3)},
      {"too_many_includes",
       "#include \"e.reg\"\n#include \"e.reg\"\n#include \"e.reg\"\n",
       {{"e.reg", "; empty\n"}},
       "main.reg:3: more than 2 #include lines in one parse",
       WithIncludes(2)},
      {"included_file_too_large",
       "#include \"a.reg\"\n",
       {{"a.reg", "[HKLM\\Long]\n"}},
       "main.reg:1: include \"a.reg\" is larger than 10 bytes",
       WithFileBytes(10)},
  };
  return cases;
}

class IncludeError : public ::testing::TestWithParam<IncludeErrorCase> {};

TEST_P(IncludeError, NamesTheFileAndLineWhereItHappens) {
  const IncludeErrorCase& c = GetParam();
  // A fresh directory for each row, so rows can reuse names such as a.reg without seeing each
  // other's files.
  TempDir dir;
  // The parse below gets this text directly; the copy on disk is what an #include of main.reg
  // resolves to, as in file_includes_itself.
  dir.Write("main.reg", c.main);
  for (const auto& [path, text] : c.files) dir.Write(path, text);
  regfile::Options options;
  options.limits = c.limits;
  // The bare name "main.reg" keeps the temporary path out of the messages, so the table can spell
  // them in full.
  const regfile::Result result = regfile::ParseText(c.main, "main.reg", dir.Path(), options);
  ASSERT_FALSE(result.errors.empty()) << "parsed without error:\n" << Dump(result.ops);
  EXPECT_EQ(result.errors.front().Text(), c.error);
  // One error drops all ops, also those from good lines before it: error_in_included_file has
  // already read key A and "ok" by then.
  EXPECT_TRUE(result.ops.empty()) << Dump(result.ops);
}

INSTANTIATE_TEST_SUITE_P(Files, IncludeError, ::testing::ValuesIn(ErrorCases()),
                         [](const ::testing::TestParamInfo<IncludeErrorCase>& row) {
                           // Becomes the last part of the test's name, so each row needs a unique
                           // name of letters, digits and underscores.
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace regfile_test
