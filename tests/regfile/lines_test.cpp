// A file's text split into lines: LF, CRLF and a bare CR each end a line, in any mix, and a
// text with no CR at all is split at its LFs alone.
#include "sim/input/regfile/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace
