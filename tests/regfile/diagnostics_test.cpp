// Diagnostics as compilers give them: every bad line reported (up to the cap) with its column,
// the source line and a caret, the include chain, fix-it hints; and the preprocessor's warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/regfile.h"
#include "temp_dir.h"

namespace regfile_test {
namespace {

std::string WhereAndMessage(const regfile::Error& e) {
  return regfile::Where(e.where) + ": " + e.message;
}

std::vector<std::string> All(const std::vector<regfile::Error>& list) {
  std::vector<std::string> out;
  for (const regfile::Error& e : list)
    out.push_back(WhereAndMessage(e) + (e.name.empty() ? "" : " [" + e.name + "]"));
  return out;
}

TEST(Diagnostics, EveryBadLineIsReportedWithItsColumn) {
  const regfile::Result result = regfile::ParseText(
      "[HKLM\\A]\n"
      "\"a\"=dword:0x8\n"
      "\"b\"=hex:01,zz,\\\n"
      "  02,03\n"  // the rest of the failed value: not read as a line of its own
      "\"c\" \"d\"\n"
      "[HKXX\\B]\n"
      "\"e\"=dword:1\n"  // belongs to the bad key: dropped without a word
      "[HKLM\\C]\n"
      "  \"f\"=dword:LOC_X\n"
      "\"g\"=\"ok\"\n",
      kFile, "/nonexistent", {});
  ASSERT_FALSE(result.errors.empty());
  EXPECT_TRUE(result.ops.empty());
  EXPECT_EQ(
      All(result.errors),
      (std::vector<std::string>{
          "t.reg:2:11: dword: expected 1 to 8 hex digits",
          "t.reg:3:12: hex: expected two hex digits", "t.reg:5:5: expected '=' after value name",
          "t.reg:6:2: expected HKEY_LOCAL_MACHINE or HKLM at start of key, found \"HKXX\"",
          "t.reg:9:13: unresolved token LOC_X"}));
  EXPECT_EQ(result.errors[0].hint, "drop the \"0x\": dword: takes the hex digits alone");
  EXPECT_EQ(WhereAndMessage(result.errors.front()), "t.reg:2:11: dword: expected 1 to 8 hex digits");
}

TEST(Diagnostics, BackslashOfAPathInAStringGetsAHint) {
  const regfile::Result result =
      regfile::ParseText("[HKLM\\A]\n\"Key\"=\"Drivers\\Card\"\n", kFile, "/nonexistent", {});
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(WhereAndMessage(result.errors[0]),
            "t.reg:2:15: unknown escape '\\C' in string: expected \\\\ or \\\"");
  EXPECT_EQ(result.errors[0].hint, "write \\\\ for each '\\' of a path (\"Drivers\\\\Active\")");
}

struct FixIt {
  std::string name;
  std::string text;     // the file
  std::string error;    // its one error, "file:line:col: message"
  std::string hint;
};

// Mistakes whose fix is plain get it as a hint; a bad IF or #if is one error, its block still
// opened, so that the ENDIF that closes it is none.
TEST(Diagnostics, LikelyMistakesGetTheirFixAndNoFollowOnError) {
  const std::vector<FixIt> cases = {
      {"unquoted_string", "[HKLM\\A]\n\"Dll\"=vexaser.dll\n",
       "t.reg:2:7: expected '\"', '-', dword:, hex:, hex(N): or multi_sz: after '='",
       "a string is quoted: \"Dll\"=\"vexaser.dll\""},
      {"unquoted_path", "[HKLM\\A]\n@=C:\\x ; a comment\n",
       "t.reg:2:3: expected '\"', '-', dword:, hex:, hex(N): or multi_sz: after '='",
       "a string is quoted: @=\"C:\\\\x\""},
      {"unquoted_number", "[HKLM\\A]\n\"Order\"=12\n",
       "t.reg:2:9: expected '\"', '-', dword:, hex:, hex(N): or multi_sz: after '='",
       "a number is written in hex after dword: \"Order\"=dword:0000000c"},
      {"negative_dword", "[HKLM\\A]\n\"Order\"=dword:-1\n",
       "t.reg:2:15: dword: expected 1 to 8 hex digits",
       "dword: takes unsigned hex digits: -1 as 32 bits is dword:ffffffff"},
      {"negative_dword_not_a_number", "[HKLM\\A]\n\"Order\"=dword:-x\n",
       "t.reg:2:15: dword: expected 1 to 8 hex digits", "dword: takes unsigned hex digits"},
      {"misspelt_directive", "#includ \"x.reg\"\n[HKLM\\A]\n",
       "t.reg:1:1: unknown directive \"#includ\": expected #define, #undef, #include, #if, #elif, "
       "#else, #endif, #error or #message",
       "did you mean #include?"},
      {"hash_if_written_as_IF", "#if BSP_X !\n[HKLM\\A]\n#endif\n",
       "t.reg:1:11: #if: expected &&, ||, ==, != or end of line",
       "did you mean IF BSP_X !? the image builder's IF takes '!' after the name; #if takes "
       "!NAME"},
      {"IF_with_two_names", "IF A B\n[HKLM\\A]\nENDIF\n[HKLM\\B]\n",
       "t.reg:1:6: IF: expected '!', '=', '==', '!=', '||', '&&' or end of line after A", ""},
      {"hash_if_with_two_names", "#if A B\n[HKLM\\A]\n#endif\n",
       "t.reg:1:7: #if: expected &&, ||, ==, != or end of line", ""},
      // A misspelt keyword: named where it stands, or, in a block not taken, by the IF left open.
      {"misspelt_IF", "IFF BSP_X\n", "t.reg:1:1: expected '[key]', '\"name\"=', '@=', ';', IF, "
       "ELSE, ENDIF, #define or #include", "did you mean IF?"},
      {"misspelt_ELSE_taken", "[HKLM\\A]\nELS\n",
       "t.reg:2:1: expected '[key]', '\"name\"=', '@=', ';', IF, ELSE, ENDIF, #define or #include",
       "did you mean ELSE?"},
      {"misspelt_ENDIF_not_taken", "IF BSP_X\n[HKLM\\A]\nENDFI\nendfi\n", "t.reg:1: IF without ENDIF",
       "line 3 \"ENDFI\": did you mean ENDIF?"},
      {"misspelt_hash_endif_not_taken", "#if 0\n#  endfi\n#undef X\n",
       "t.reg:1: #if without #endif", "line 2 \"#  endfi\": did you mean #endif?"},
      {"no_near_miss", "IF BSP_X\n#undef X\nEND\nIFS.dll x\n", "t.reg:1: IF without ENDIF", ""},
  };
  for (const FixIt& row : cases) {
    SCOPED_TRACE(row.name);
    const regfile::Result result = regfile::ParseText(row.text, kFile, "/nonexistent", {});
    ASSERT_EQ(All(result.errors), std::vector<std::string>{row.error});
    EXPECT_EQ(result.errors[0].hint, row.hint);
  }
}

TEST(Diagnostics, StopsAtTheCap) {
  std::string text = "[HKLM\\A]\n";
  for (int i = 0; i < 30; ++i) text += "\"x\"=dword:\n";
  regfile::Options options;
  options.limits.errors = 20;
  const regfile::Result result = regfile::ParseText(text, kFile, "/nonexistent", options);
  ASSERT_EQ(result.errors.size(), 20u);
  EXPECT_EQ(result.errors.back().where.line, 21);
}

TEST(Diagnostics, RenderedWithIncludeChainSourceLineCaretAndHint) {
  TempDir dir;
  const auto main = dir.Write("main.reg", "[HKLM\\A]\n#include \"sub/a.reg\"\n");
  dir.Write("sub/a.reg", "\n#include \"b.reg\"\n");
  dir.Write("sub/b.reg", "\t\"Caf\xC3\xA9\"=dword:0x8\n");
  const regfile::Result result = regfile::ParseFile(main, {});
  ASSERT_EQ(result.errors.size(), 1u);
  regfile::SourceLines sources;
  const std::string m = main.string();
  const std::string a = (dir.Path() / "sub/a.reg").lexically_normal().string();
  const std::string b = (dir.Path() / "sub/b.reg").lexically_normal().string();
  EXPECT_EQ(regfile::RenderDiagnostic(result.errors[0], sources, false),
            "In file included from " + a +
                ":2,\n"
                "                 from " +
                m + ":2:\n" + b +
                ":1:16: error: dword: expected 1 to 8 hex digits\n"
                "  \t\"Caf\xC3\xA9\"=dword:0x8\n"
                "  \t             ^\n"
                "  hint: drop the \"0x\": dword: takes the hex digits alone\n");
}

// The lines shown are those the parse read, also for included files, though the files have
// changed on disk since.
TEST(Diagnostics, ShowTheLinesAsTheParseReadThem) {
  TempDir dir;
  const auto main = dir.Write("main.reg", "[HKLM\\A]\n\"a\"=dword:0x8\n#include \"b.reg\"\n");
  dir.Write("b.reg", "\"b\"=dword:0x9\n");
  const regfile::Result result = regfile::ParseFile(main, {});
  ASSERT_EQ(result.errors.size(), 2u);
  ASSERT_EQ(result.sources.size(), 2u);
  dir.Write("main.reg", "changed\nchanged\n");
  dir.Write("b.reg", "changed\n");
  regfile::SourceLines sources;
  sources.Add(result.sources);
  const std::string first = regfile::RenderDiagnostic(result.errors[0], sources, false);
  const std::string second = regfile::RenderDiagnostic(result.errors[1], sources, false);
  EXPECT_NE(first.find("\n  \"a\"=dword:0x8\n"), std::string::npos) << first;
  EXPECT_NE(second.find("\n  \"b\"=dword:0x9\n"), std::string::npos) << second;
}

// A file the parse read as UTF-8 is shown from its bytes as they stand, after a byte-order mark;
// one it converted is decoded again. Either way the line is the one the parse read.
TEST(Diagnostics, ShowTheLineOfEachEncodingAsTheParseReadIt) {
  struct Row {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> utf8From;
    std::string shown;  // the line of the error (a value outside of any key), as shown
  };
  const std::string utf16 = [] {
    const std::string text = "\"\xE9\"=dword:8\n";
    std::string out = "\xFF\xFE";
    for (const char c : text) out += std::string{c, '\0'};  // each byte a unit: Windows-1252
    return out;
  }();
  const std::vector<Row> rows = {
      {"utf8", "\"\xC3\xA9\"=dword:8\n", 0, "\"\xC3\xA9\"=dword:8"},
      {"utf8_with_mark", "\xEF\xBB\xBF\"\xC3\xA9\"=dword:8\n", 3, "\"\xC3\xA9\"=dword:8"},
      {"windows_1252", "\"\xE9\"=dword:8\n", std::nullopt, "\"\xC3\xA9\"=dword:8"},
      {"utf16le", utf16, std::nullopt, "\"\xC3\xA9\"=dword:8"},
  };
  for (const Row& row : rows) {
    const regfile::Result result = regfile::ParseText(row.bytes, kFile, "/nonexistent", {});
    ASSERT_EQ(result.errors.size(), 1u) << row.name;
    std::vector<regfile::SourceFile> files = {
        regfile::SourceFile{kFile, regfile::HoldBytes(row.bytes), std::nullopt}};
    // As a parse of the file on disk records it.
    files[0].utf8From = row.utf8From;
    regfile::SourceLines sources;
    sources.Add(files);
    const std::string shown = regfile::RenderDiagnostic(result.errors[0], sources, false);
    EXPECT_NE(shown.find("\n  " + row.shown + "\n"), std::string::npos) << row.name << shown;
  }
  // What the parse of a file on disk records.
  TempDir dir;
  for (const Row& row : rows) {
    const regfile::Result result = regfile::ParseFile(dir.Write("e.reg", row.bytes), {});
    ASSERT_EQ(result.sources.size(), 1u) << row.name;
    EXPECT_EQ(result.sources[0].utf8From, row.utf8From) << row.name;
  }
}

// Any line of a long file, asked for in any order, before and after the ones asked before, with
// each kind of line break; none past its end.
TEST(Diagnostics, AnyLineOfALongFileInAnyOrder) {
  for (const std::string breakWith : {"\n", "\r\n", "\r"}) {
    constexpr int kLines = 1000;
    std::string text;
    for (int i = 1; i <= kLines; ++i) {
      text += "line " + std::to_string(i);
      if (i < kLines) text += breakWith;
    }
    regfile::SourceLines sources;
    sources.Add({regfile::SourceFile{"long.reg", regfile::HoldBytes(text),
                                     std::nullopt}});
    for (const int line : {600, 1, 256, 257, 2, 513, 999, 1000, 255, 512, 600}) {
      EXPECT_EQ(sources.Line("long.reg", line), "line " + std::to_string(line))
          << line << " of the lines ending in " << (breakWith == "\n" ? "LF" : "CR");
    }
    EXPECT_EQ(sources.Line("long.reg", kLines + 1), std::nullopt);
    EXPECT_EQ(sources.Line("long.reg", 0), std::nullopt);
    EXPECT_EQ(sources.Line("long.reg", 7), "line 7");
  }
}

// Lines of every length, empty ones among them (several line breaks in a row, and in one group of
// sixteen bytes), ending in LF, in CR LF, or in CR LF but one in CR alone, with and without a
// final line break: any of them, and none past the last.
TEST(Diagnostics, AnyLineAmongShortAndEmptyOnes) {
  constexpr int kLines = 1500;
  const auto content = [](int line) { return std::string(static_cast<std::size_t>(line % 7), 'x'); };
  const struct {
    const char* what;
    const char* breakWith;
    int crAloneAt;  // the line that ends in CR alone; 0 for none
  } kinds[] = {{"LF", "\n", 0}, {"CR LF", "\r\n", 0}, {"CR LF, one CR", "\r\n", 700}};
  for (const auto& kind : kinds) {
    for (const bool finalBreak : {false, true}) {
      SCOPED_TRACE(testing::Message() << kind.what << (finalBreak ? ", with" : ", without")
                                      << " a final line break");
      std::string text;
      for (int i = 1; i <= kLines; ++i) {
        text += content(i);
        if (i < kLines || finalBreak) text += i == kind.crAloneAt ? "\r" : kind.breakWith;
      }
      regfile::SourceLines sources;
      sources.Add({regfile::SourceFile{"short.reg", regfile::HoldBytes(text), std::nullopt}});
      for (const int line : {1500, 7, 1, 256, 257, 512, 513, 700, 701, 1280, 1281, 1499, 14, 769}) {
        EXPECT_EQ(sources.Line("short.reg", line), content(line)) << line;
      }
      EXPECT_EQ(sources.Line("short.reg", kLines + 1), std::nullopt);
    }
  }
}

TEST(Diagnostics, ExpandedLineIsShownAsExpanded) {
  regfile::Options options;
  options.defines = {"N=0x1"};
  const regfile::Result result =
      regfile::ParseText("[HKLM\\A]\n\"a\"=dword:$(N)\n", kFile, "/nonexistent", options);
  ASSERT_EQ(result.errors.size(), 1u);
  regfile::SourceLines sources;
  EXPECT_EQ(regfile::RenderDiagnostic(result.errors[0], sources, false),
            "t.reg:2:11: error: dword: expected 1 to 8 hex digits\n"
            "  \"a\"=dword:0x1\n"
            "            ^\n"
            "  hint: drop the \"0x\": dword: takes the hex digits alone\n");
}

TEST(Diagnostics, PreprocessorWarnsAboutDefinesAndCase) {
  regfile::Options options;
  options.defines = {"BSP_MODEM", "LANG=en"};
  const regfile::Result result = regfile::ParseText(
      "#define LANG de\n"
      "#define X 1\n"
      "#define X 1\n"
      "#define X 2\n"
      "IF bsp_modem\n"
      "ENDIF\n"
      "IF BSP_MODEM\n"
      "ENDIF\n",
      kFile, "/nonexistent", options);
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  EXPECT_EQ(All(result.warnings),
            (std::vector<std::string>{
                "t.reg:1:9: #define LANG overrides -D LANG=en [define-override]",
                "t.reg:4:9: X defined again with a different text (\"2\", was \"1\" at t.reg:3) "
                "[define-twice]",
                "t.reg:5:4: IF bsp_modem is not defined: names are compared with case, and "
                "\"BSP_MODEM\" differs only in case [if-case]"}));
  ASSERT_EQ(result.warnings[1].notes.size(), 1u);
  EXPECT_EQ(WhereAndMessage(result.warnings[1].notes[0]),
            "t.reg:3:9: the previous definition of X");
}

TEST(Diagnostics, HashLinesAreCommentsOnlyUnderADesktopHeader) {
  const regfile::Result desktop =
      regfile::ParseText("REGEDIT4\n#includ \"x.reg\"\n", kFile, "/nonexistent", {});
  ASSERT_TRUE(desktop.errors.empty()) << desktop.errors.front().Text();
  EXPECT_EQ(All(desktop.warnings),
            (std::vector<std::string>{
                "t.reg:2:1: '#' line read as a comment, as desktop tools read it: the image "
                "builder's directives are #define and #include [hash-comment]"}));
  const regfile::Result image =
      regfile::ParseText("#includ \"x.reg\"\n", kFile, "/nonexistent", {});
  ASSERT_FALSE(image.errors.empty());
  EXPECT_EQ(WhereAndMessage(image.errors.front()),
            "t.reg:1:1: unknown directive \"#includ\": expected #define, #undef, #include, #if, #elif, "
            "#else, #endif, #error or #message");
}

TEST(Diagnostics, EncodingNoteAndForcedEncodings) {
  const std::string ansi = "[HKLM\\Caf\xE9]\n";
  const regfile::Result guessed = regfile::ParseText(ansi, kFile, "/nonexistent", {});
  ASSERT_TRUE(guessed.errors.empty()) << guessed.errors.front().Text();
  ASSERT_EQ(guessed.warnings.size(), 1u);
  EXPECT_EQ(guessed.warnings[0].severity, regfile::Severity::Note);
  EXPECT_EQ(guessed.warnings[0].Text(),
            "t.reg: not valid UTF-8 and without a byte-order mark: read as Windows-1252");

  regfile::Options utf8;
  utf8.encoding = regfile::Encoding::Utf8;
  const regfile::Result refused = regfile::ParseText(ansi, kFile, "/nonexistent", utf8);
  ASSERT_FALSE(refused.errors.empty());
  EXPECT_EQ(refused.errors.front().Text(),
            "t.reg:1: invalid UTF-8: expected UTF-8 text or UTF-16LE with byte-order mark");

  // UTF-8 read as Windows-1252 on request: each byte is one character.
  regfile::Options ansiForced;
  ansiForced.encoding = regfile::Encoding::Windows1252;
  const regfile::Result forced =
      regfile::ParseText("[HKLM\\Caf\xC3\xA9]\n", kFile, "/nonexistent", ansiForced);
  ASSERT_TRUE(forced.errors.empty()) << forced.errors.front().Text();
  EXPECT_EQ(forced.ops[0].key, "Caf\xC3\x83\xC2\xA9");
  EXPECT_TRUE(forced.warnings.empty());

  regfile::Options utf16;
  utf16.encoding = regfile::Encoding::Utf16Le;
  const regfile::Result wide = regfile::ParseText(std::string("[\0H\0K\0L\0M\0\\\0A\0]\0", 16),
                                                  kFile, "/nonexistent", utf16);
  ASSERT_TRUE(wide.errors.empty()) << wide.errors.front().Text();
  EXPECT_EQ(Dump(wide.ops), Dump({Create("A", 1)}));
}

// Another file kind over the same preprocessor: it sees only its content lines, each with its
// origin, expanded up to where it keeps the rest as written, and its errors are diagnostics.
class WordLines : public regfile::SourceHandler {
 public:
  explicit WordLines(std::vector<std::string>& seen) : seen_(seen) {}
  void Content(const regfile::SourceLine& line) override {
    if (line.text.rfind("bad", 0) == 0) regfile::Fail(line.At(line.text.data() + 3), "bad word");
    seen_.push_back(regfile::Where(line.where) + " " + std::string(line.text) +
                    (line.where.includedFrom
                         ? " <- " + regfile::Where(line.where.includedFrom->site)
                         : std::string()));
  }
  std::size_t VerbatimFrom(std::string_view line) const override {
    const std::size_t blank = line.find(' ');
    return blank == std::string_view::npos ? blank : blank + 1;
  }

 private:
  std::vector<std::string>& seen_;
};

TEST(Preprocessor, ServesAnyFileKindWithOriginsAndDiagnostics) {
  std::map<std::string, std::string> files = {
      {"/img/main.bib",
       "#define DIR rel\nIF NOPE\nhidden\nENDIF\n$(DIR) $(DIR)\\x.dll ; c\n"
       "  #include \"sub.bib\"\nbadword\n"},
      {"/img/sub.bib", "; only a comment\n  inner\n"}};
  regfile::Options options;
  options.readFile = ReaderOf(files);
  regfile::Diagnostics diagnostics;
  std::vector<std::string> seen;
  WordLines lines(seen);
  regfile::Preprocessor(options, diagnostics).RunFile("/img/main.bib", lines);
  EXPECT_EQ(seen, (std::vector<std::string>{"/img/main.bib:5:1 rel $(DIR)\\x.dll ; c",
                                            "/img/sub.bib:2:3 inner <- /img/main.bib:6"}));
  ASSERT_EQ(diagnostics.errors.size(), 1u);
  EXPECT_EQ(WhereAndMessage(diagnostics.errors[0]), "/img/main.bib:7:4: bad word");
}

// Files opened and closed: balanced even when the error cap ends the parse deep in an include.
class Depth : public regfile::SourceHandler {
 public:
  void Content(const regfile::SourceLine& line) override {
    if (line.text == "bad") regfile::Fail(line.where, "bad");
    lines.push_back(std::string(line.text) + "@" + std::to_string(depth));
  }
  void FileStart(const regfile::Location&) override { ++depth; }
  void FileEnd() override { --depth; }
  int depth = 0;
  std::vector<std::string> lines;
};

TEST(Preprocessor, StopAtTheCapClosesEveryFile) {
  std::map<std::string, std::string> files = {{"/p/a.txt", "one\n#include \"b.txt\"\nlater\n"},
                                              {"/p/b.txt", "two\nbad\nnever\n"},
                                              {"/p/c.txt", "three\n"}};
  regfile::Options options;
  options.limits.errors = 1;
  options.readFile = ReaderOf(files);
  regfile::Diagnostics diagnostics;
  regfile::Preprocessor preprocessor(options, diagnostics);
  Depth handler;
  preprocessor.RunFile("/p/a.txt", handler);
  EXPECT_TRUE(preprocessor.Stopped());
  EXPECT_EQ(handler.depth, 0);
  ASSERT_EQ(diagnostics.errors.size(), 1u);
  EXPECT_EQ(WhereAndMessage(diagnostics.errors[0]), "/p/b.txt:2:1: bad");
  ASSERT_TRUE(diagnostics.errors[0].where.includedFrom);
  EXPECT_EQ(regfile::Where(diagnostics.errors[0].where.includedFrom->site), "/p/a.txt:2");
  preprocessor.RunFile("/p/c.txt", handler);  // a clean file after the stop still reads
  EXPECT_EQ(handler.depth, 0);
  EXPECT_EQ(handler.lines, (std::vector<std::string>{"one@1", "two@2", "three@1"}));
}

}  // namespace
}  // namespace regfile_test
