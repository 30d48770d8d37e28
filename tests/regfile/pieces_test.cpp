// A file read in pieces on several threads gives what reading it whole gives: the same ops (every
// field, line and column included), warnings, notes, errors and foreign keys, in the same order.
// A file with a line that changes how later lines read, or with an error, is read whole.
#include "sim/input/regfile/pieces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

std::string Where(const regfile::Location& where) {
  return where.file.str() + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
         (where.includedFrom ? " (included)" : "");
}

std::string DumpDiagnostics(const std::vector<regfile::Error>& list) {
  std::string out;
  for (const regfile::Error& e : list) {
    out += Where(e.where) + " " + std::to_string(static_cast<int>(e.severity)) + " [" + e.name +
           "] " + e.message + " |" + e.source + "|" + e.hint + "\n";
    for (const regfile::Error& note : e.notes)
      out += "  note " + Where(note.where) + note.message + "\n";
  }
  return out;
}

// Every field of a result, one line each.
std::string DumpAll(const regfile::Result& result) {
  std::string out = "ops:\n";
  for (const regfile::Op& op : result.ops) {
    out += Where(op.where) + " " + std::to_string(static_cast<int>(op.kind)) + " [" + op.key.str() +
           "] \"" + op.name.str() + "\" " + std::to_string(op.type) + " ";
    for (const std::uint8_t b : op.data) out += std::to_string(b) + ",";
    out += "\n";
  }
  out += "warnings:\n" + DumpDiagnostics(result.warnings);
  out += "errors:\n" + DumpDiagnostics(result.errors);
  out += "foreign:\n";
  for (const regfile::ForeignKey& key : result.foreignKeys) {
    out += Where(key.where) + " " + key.root + "\\" + key.path + (key.remove ? " -" : "") + "\n";
  }
  out += "kept: " + Dump(result.keptOps);
  return out;
}

regfile::Options WholeOptions() {
  regfile::Options options;
  options.split.pieces = 1;
  return options;
}

regfile::Options PieceOptions(int pieces) {
  regfile::Options options;
  options.split.minBytes = 0;
  options.split.pieces = pieces;
  return options;
}

// The text read whole and in each number of pieces from 2 to 8: the same result each time.
// Returns the most pieces any reading took.
int ExpectSameInPieces(const std::string& text, regfile::Options whole = WholeOptions()) {
  whole.split.pieces = 1;
  const regfile::Result expected = regfile::ParseText(text, "t.reg", "/base", whole);
  EXPECT_EQ(expected.readInPieces, 1);
  const std::string wanted = DumpAll(expected);
  int most = 1;
  for (int pieces = 2; pieces <= 8; ++pieces) {
    regfile::Options split = whole;
    split.split.minBytes = 0;
    split.split.pieces = pieces;
    const regfile::Result result = regfile::ParseText(text, "t.reg", "/base", split);
    EXPECT_EQ(DumpAll(result), wanted) << pieces << " pieces";
    EXPECT_LE(result.readInPieces, pieces);
    most = std::max(most, result.readInPieces);
  }
  return most;
}

// Keys of every value kind, with comments, blank lines, continuations, lines that warn and keys
// under other roots; `keys` of them, the lines ending with `eol`.
std::string MixedFile(const std::string& header, int keys, const std::string& eol) {
  std::string text = header.empty() ? "" : header + eol;
  for (int i = 0; i < keys; ++i) {
    const std::string n = std::to_string(i);
    text += eol + "[HKEY_LOCAL_MACHINE\\Drivers\\Mixed\\Key" + n + "]" + eol;
    switch (i % 8) {
      case 0:
        text += "\"Dll\"=\"mixed" + n + ".dll\"" + eol + "\"Order\"=dword:" + n + eol +
                "@=\"default \\\"quoted\\\" \\\\ text\"" + eol;
        break;
      case 1:
        text += "\"Data\"=hex:01,02,03,\\" + eol + "  04,05,\\ ; more after this" + eol +
                "; a comment line inside the list" + eol + eol + "  06,07" + eol;
        break;
      case 2:
        text += "\"Path\"=hex(2):25,00,57,00,69,00,6e,00,00,00" + eol + "\"Ansi\"=hex(2):41,42,43" +
                eol + "\"List\"=hex(7):41,00,42,00,00,00,00,00" + eol + "\"Odd\"=hex(4a3):1,2,f" +
                eol;
        break;
      case 3:
        text += "\"IClass\"=multi_sz:\"{A}\",\"{B}\"," + eol + "  \"{C}\"" + eol +
                "\"Empty\"=multi_sz:" + eol + "\"Gap\"=multi_sz:\"a\",\"\",\"b\"" + eol;
        break;
      case 4:
        text += "\"Gone\"=-" + eol + "---- RULED HEADING ----" + eol + "Unquoted=\"x\"" + eol;
        break;
      case 5:
        text += "[HKEY_CURRENT_USER\\Software\\Skipped" + n + "]" + eol + "\"Skipped\"=\"y\"" +
                eol + "[-HKEY_CLASSES_ROOT\\Gone" + n + "]" + eol;
        break;
      case 6:
        text += "[-HKEY_LOCAL_MACHINE\\Drivers\\Mixed\\Key" + std::to_string(i - 1) + "]" + eol +
                "[HKLM\\Drivers\\Mixed\\Bare" + n + "]" + eol + "[HKLM\\Drivers\\Mixed\\Bare" + n +
                "\\Below]" + eol;
        break;
      default:
        text += "\"Number\"=dword:FFFFFFFF ; the largest" + eol + "\t\"Indented\" = \"v\"" + eol;
        break;
    }
  }
  return text;
}

struct MixedCase {
  const char* name;
  const char* header;
  const char* eol;
  int pieces;  // at least, in the readings of up to 8: a text whose lines end in CR alone is not
               // split, its lines counted otherwise
};

class PiecesMixed : public testing::TestWithParam<MixedCase> {};

TEST_P(PiecesMixed, ReadAsWhole) {
  const MixedCase& c = GetParam();
  const std::string text = MixedFile(c.header, 200, c.eol);
  EXPECT_GE(ExpectSameInPieces(text), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    HeadersAndBreaks, PiecesMixed,
    testing::Values(MixedCase{"Regedit4Lf", "REGEDIT4", "\n", 8},
                    MixedCase{"Regedit4Crlf", "REGEDIT4", "\r\n", 8},
                    MixedCase{"Version5Lf", "Windows Registry Editor Version 5.00", "\n", 8},
                    MixedCase{"Version5Crlf", "Windows Registry Editor Version 5.00", "\r\n", 8},
                    MixedCase{"NoHeaderCrlf", "", "\r\n", 8},
                    MixedCase{"BareCr", "REGEDIT4", "\r", 1}),
    [](const testing::TestParamInfo<MixedCase>& p) { return std::string(p.param.name); });

TEST(Pieces, KeyHeadersOneAfterAnotherSplitAnywhere) {
  // Every line a key header: a piece's last line is one, and its first.
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < 300; ++i) text += "[HKLM\\Run\\K" + std::to_string(i) + "]\n";
  EXPECT_GE(ExpectSameInPieces(text), 8);
}

TEST(Pieces, ValuesOfTheFirstPieceAreFollowedInOrder) {
  // The follower is told of the first piece's ops while it is read, then of the others'.
  struct Recording final : regfile::OpsFollower {
    std::string seen;
    std::size_t told = 0;
    void Made(const std::vector<regfile::Op>& ops, std::size_t count) override {
      for (; told < count; ++told) seen += Dump({ops[told]});
    }
    void Moving() override {}
    void Moved(const std::vector<regfile::Op>& ops) override { static_cast<void>(ops); }
    void Done(const std::vector<regfile::Op>& ops, std::size_t count, bool abandon) override {
      if (!abandon) Made(ops, count);
    }
  } follower;
  regfile::Options options = PieceOptions(4);
  options.follower = &follower;
  // More ops than a batch the follower is told of at once.
  const regfile::Result result =
      regfile::ParseText(MixedFile("REGEDIT4", 3000, "\n"), "t.reg", "/base", options);
  ASSERT_TRUE(result.errors.empty());
  EXPECT_EQ(result.readInPieces, 4);
  EXPECT_EQ(follower.seen, Dump(result.ops));
}

// A line that changes how later lines read, or an error, anywhere: the file is read whole.
struct Unusual {
  const char* name;
  const char* line;
};

class PiecesUnusual : public testing::TestWithParam<Unusual> {};

TEST_P(PiecesUnusual, FileIsReadWhole) {
  const std::string unusual = GetParam().line;
  for (const int key : {0, 3, 150, 298}) {
    std::string text = "REGEDIT4\n";
    for (int i = 0; i < 300; ++i) {
      text += "\n[HKLM\\Drivers\\U\\K" + std::to_string(i) + "]\n\"Order\"=dword:1\n";
      if (i == key) text += unusual + "\n";
    }
    regfile::Options options;
    options.defines = {"SET=1"};
    options.environment = {{"ROOT", "c:\\root"}};
    EXPECT_EQ(ExpectSameInPieces(text, options), 1) << "after key " << key;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PiecesUnusual,
    testing::Values(
        Unusual{"Define", "#define LATER 1"}, Unusual{"Undef", "#undef SET"},
        Unusual{"Include", "#include \"missing.reg\""},
        Unusual{"HashIf", "#if SET\n\"InIf\"=dword:2\n#endif"},
        Unusual{"HashIfdefOpen", "#ifdef NEVER"},
        Unusual{"HashComment", "# a comment as desktop tools write it"},
        Unusual{"Message", "#message hello"}, Unusual{"ImageIf", "IF SET\n\"InIf\"=dword:2\nENDIF"},
        Unusual{"ImageIfLowerCase", "if SET !\n\"NotSet\"=dword:2\nendif"},
        Unusual{"ImageElseAlone", "Else"}, Unusual{"OpenIf", "IF NEVER"},
        Unusual{"Expansion", "\"Root\"=\"$(ROOT)\""}, Unusual{"LocToken", "\"Text\"=LOC_GREETING"},
        Unusual{"QuotedLocToken", "\"Text\"=\"LOC_GREETING\""},
        Unusual{"BadValue", "\"Bad\"=dword:xyz"}, Unusual{"BadKey", "[HKEY_NOWHERE\\X]"},
        Unusual{"ValueOutsideKey", "[HKCU\\A]\n[-HKLM\\B]\n\"Lost\"=dword:1"},
        Unusual{"ContinuationIntoKey", "\"Hex\"=hex:01,\\"},
        Unusual{"ContinuationBehindComment", "\"Hex\"=hex:01,\\ ; goes on\n; here"},
        Unusual{"StringListIntoKey", "\"List\"=multi_sz:\"a\",\\\n"}),
    [](const testing::TestParamInfo<Unusual>& p) { return std::string(p.param.name); });

TEST(Pieces, IncludedFileOfMoreOpsThanTheFirstPieceHasLinesIsReadWhole) {
  // The first piece's ops then reach past its lines, where the other pieces' are made.
  std::string included;
  for (int i = 0; i < 3000; ++i) {
    included += "[HKLM\\Drivers\\In\\K" + std::to_string(i) + "]\n\"V\"=dword:1\n";
  }
  const std::map<std::string, std::string> files = {{"/base/more.reg", included}};
  regfile::Options options;
  options.readFile = ReaderOf(files);
  for (const int at : {0, 20}) {
    std::string text = "REGEDIT4\n";
    for (int i = 0; i < 200; ++i) {
      if (i == at) text += "#include \"more.reg\"\n";
      text += "[HKLM\\Drivers\\U\\K" + std::to_string(i) + "]\n\"Order\"=dword:1\n";
    }
    EXPECT_EQ(ExpectSameInPieces(text, options), 1) << "at key " << at;
  }
}

TEST(Pieces, TooManyErrorsStopAsWhole) {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < 400; ++i) {
    text += "\n[HKLM\\Drivers\\E\\K" + std::to_string(i) + "]\n";
    text += i % 7 == 3 ? "\"Bad\"=dword:-1\n" : "\"Good\"=dword:1\n";
  }
  EXPECT_EQ(ExpectSameInPieces(text), 1);
}

TEST(Pieces, SmallFileIsReadWhole) {
  regfile::Options options;  // the default size worth splitting
  const regfile::Result result =
      regfile::ParseText(MixedFile("REGEDIT4", 50, "\n"), "t.reg", "/base", options);
  EXPECT_EQ(result.readInPieces, 1);
}

TEST(SplitPoints, StartAtKeyHeadersNoValueContinuesInto) {
  regfile::Options::Split split;
  split.minBytes = 0;
  split.pieces = 2;
  // The header after the middle is continued into by the list before it (an error read whole, a
  // value cut short read in pieces): the split goes to the next one.
  const std::string head = "[HKLM\\A]\n\"Pad\"=\"" + std::string(100, 'p') + "\"\n";
  for (const std::string before :
       {"\"Hex\"=hex:01,\\\n", "\"Hex\"=hex:01,\\\n\n; c\n  \n", "\"Hex\"=hex:01,\\ ; more\n",
        "\"Hex\"=hex:01 ; a \\ b\n", "\"Bare\"=\"x\"\r[HKLM\\NotALine]\n"}) {
    const std::string text = head + before + "[HKLM\\B]\n\"V\"=dword:1\n[HKLM\\C]\n";
    const std::vector<std::size_t> points = regfile::SplitPoints(text, split);
    ASSERT_EQ(points.size(), 1u) << before;
    EXPECT_EQ(text.substr(points[0]), "[HKLM\\C]\n") << before;
  }
  const std::string plain = head + "\"Hex\"=hex:01\n\n[HKLM\\B]\n\"V\"=dword:1\n";
  const std::vector<std::size_t> points = regfile::SplitPoints(plain, split);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(plain.substr(points[0]), "[HKLM\\B]\n\"V\"=dword:1\n");
}

TEST(SplitPoints, NoneWithoutAKeyHeaderToSplitAt) {
  regfile::Options::Split split;
  split.minBytes = 0;
  split.pieces = 4;
  EXPECT_TRUE(regfile::SplitPoints("[HKLM\\A]\n\"V\"=dword:1\n \"W\"=dword:2\n", split).empty());
  EXPECT_TRUE(regfile::SplitPoints("", split).empty());
  split.minBytes = 1000;
  EXPECT_TRUE(regfile::SplitPoints("[HKLM\\A]\n[HKLM\\B]\n[HKLM\\C]\n", split).empty());
}

// The line breaks LineReader finds in `text`.
std::size_t ReaderBreaks(const std::string& text) {
  regfile::LineReader reader(text);
  std::string_view line;
  while (reader.Next(line)) {
  }
  const bool endsInBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  return static_cast<std::size_t>(reader.Number()) - (text.empty() || endsInBreak ? 0 : 1);
}

TEST(CountLineBreaks, CountsAsTheLineReaderReads) {
  // Every text of up to 9 characters from LF, CR and 'x', at offsets that put it on both sides
  // of each eight- and sixteen-byte step, and alone.
  const char alphabet[] = {'\n', '\r', 'x'};
  for (std::size_t length = 0; length <= 9; ++length) {
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < length; ++i) combinations *= 3;
    for (std::size_t code = 0; code < combinations; ++code) {
      std::string text;
      for (std::size_t i = 0, c = code; i < length; ++i, c /= 3) text += alphabet[c % 3];
      for (const std::size_t before : {0u, 5u, 12u, 20u, 29u}) {
        for (const std::string& padded : {text, std::string(before, 'y') + text +
                                                    std::string(40 - before, 'y') + "\n" + text}) {
          ASSERT_EQ(regfile::CountLineBreaks(padded), ReaderBreaks(padded))
              << testing::PrintToString(padded);
        }
      }
    }
  }
}

TEST(CountLineBreaks, CountsLongRunsOfBreaks) {
  // More breaks than a byte counts, in every lane: LF alone, bare CR, CRLF.
  for (const std::string& unit : {std::string("\n"), std::string("\r"), std::string("\r\n"),
                                  std::string("\r\r\n"), std::string("x\r")}) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += unit;
    EXPECT_EQ(regfile::CountLineBreaks(text), ReaderBreaks(text)) << testing::PrintToString(unit);
  }
}

}  // namespace
}  // namespace regfile_test
