// A file's text split into lines: LF, CRLF and a bare CR each end a line, in any mix, and a
// text with no CR at all is split at its LFs alone.
#include "sim/input/regfile/lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct LinesCase {
  const char* name;
  std::string text;
  std::string lines;  // each line followed by '|'
};

class Lines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(Lines, AreSplitAtEachKindOfBreak) {
  regfile::LineReader reader(GetParam().text);
  std::string got;
  std::string_view line;
  int count = 0;
  while (reader.Next(line)) {
    got += std::string(line) + "|";
    EXPECT_EQ(reader.Number(), ++count);
  }
  EXPECT_EQ(got, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, Lines,
    ::testing::Values(LinesCase{"empty", "", ""}, LinesCase{"lf", "a\nbc\n\nd", "a|bc||d|"},
                      LinesCase{"crlf", "a\r\nbc\r\n\r\nd\r\n", "a|bc||d|"},
                      LinesCase{"bare_cr", "a\rbc\r\rd", "a|bc||d|"},
                      LinesCase{"mixed", "a\nb\r\nc\rd\n", "a|b|c|d|"},
                      LinesCase{"cr_late_in_the_text", "a\nb\nc\nd\re", "a|b|c|d|e|"},
                      LinesCase{"cr_at_the_end", "a\nb\r", "a|b|"},
                      LinesCase{"lone_break", "\n", "|"}),
    [](const ::testing::TestParamInfo<LinesCase>& row) { return std::string(row.param.name); });


// The lines of `text` read one character at a time: LF ends a line, CR ends one and takes an LF
// right after it along; a text's last line needs no break.
std::vector<std::string> LinesOneByOne(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      line += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Every text of up to seven pieces, each a line's worth of letters (short, or long enough that a
// break falls past the first blocks a search looks at together), CR or LF.
TEST(LinesEveryMix, AreSplitAsReadOneCharacterAtATime) {
  const std::vector<std::string> pieces = {"a", "\r", "\n", std::string(21, 'x')};
  std::vector<std::size_t> digits;
  for (std::size_t length = 0; length <= 7; ++length) {
    digits.assign(length, 0);
    for (;;) {
      std::string text;
      for (const std::size_t d : digits) text += pieces[d];
      std::vector<std::string> got;
      regfile::LineReader reader(text);
      std::string_view line;
      while (reader.Next(line)) got.emplace_back(line);
      EXPECT_EQ(got, LinesOneByOne(text)) << "text of " << length << " pieces";
      std::size_t i = 0;
      while (i < length && ++digits[i] == pieces.size()) digits[i++] = 0;
      if (i == length) break;
    }
  }
}

}  // namespace
