// Hostile $(NAME) definitions end with an error naming the cap instead of running away.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

// Feeds the parser $(NAME) definitions that grow too long, nest too deep or multiply without end,
// and checks that the error names the cap that was crossed. Each row pairs a text with the limits
// to parse it under; Make() changes a cap from its default and Chain() writes the definitions that
// grow by powers. The last test goes the other way: it sets caps that a text just meets, then
// lowers one by a single byte.
struct LimitCase {
  const char* name;
  std::string text;
  regfile::Limits limits;
  std::string error;
  // gtest shows the row by name.
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

// Starts from the default limits, so a row states only the cap it is about. The plain function
// pointer takes a lambda only if it captures nothing.
regfile::Limits Make(void (*set)(regfile::Limits&)) {
  regfile::Limits l;
  set(l);
  return l;
}

// "#define <p>1 $(<p>0)..." `fanOut` times, for `depth` levels: $(<p><depth>) stands for
// fanOut^depth copies of level 0.
std::string Chain(const std::string& p, const std::string& level0, int depth, int fanOut) {
  std::string text = "#define " + p + "0 " + level0 + "\n";
  for (int i = 1; i <= depth; ++i) {
    text += "#define " + p + std::to_string(i) + " ";
    for (int k = 0; k < fanOut; ++k) text += "$(" + p + std::to_string(i - 1) + ")";
    text += "\n";
  }
  return text;
}

const std::vector<LimitCase>& Cases() {
  static const std::vector<LimitCase> cases = {
      {"line_too_long_after_expansion",
       "#define A 0123456789\n#define B $(A)$(A)$(A)\n[HKLM\\$(B)]\n",
       Make([](regfile::Limits& l) { l.lineBytes = 25; }),
       "t.reg:3: line exceeds 25 bytes after $(NAME) expansion"},
      {"doubling_defines_stop_at_the_default_line_cap",
       Chain("D", "0123456789abcdef", 40, 2) + "[HKLM\\$(D40)]\n", regfile::Limits{},
       "t.reg:42: line exceeds 1048576 bytes after $(NAME) expansion"},
      {"total_expansion_of_a_parse",
       "#define A 0123456789\n[HKLM\\$(A)]\n[HKLM\\$(A)]\n[HKLM\\$(A)]\n",
       Make([](regfile::Limits& l) { l.expandedBytes = 50; }),
       "t.reg:4: $(NAME) expansions exceed 50 bytes in total"},
      {"defines_nested_too_deep",
       "#define A $(B)\n#define B $(C)\n#define C $(D)\n#define D x\n[HKLM\\$(A)]\n",
       Make([](regfile::Limits& l) { l.expansionDepth = 3; }),
       "t.reg:5: $(D) nests defines deeper than 3"},
      {"empty_defines_replaced_without_end", Chain("E", "", 20, 4) + "[HKLM\\A$(E20)]\n",
       Make([](regfile::Limits& l) { l.expansions = 1000; }),
       "t.reg:22: more than 1000 $(NAME) replacements"},
  };
  return cases;
}

class Limit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limit, StopsWithAnErrorNamingTheCap) {
  const LimitCase& c = GetParam();
  regfile::Options options;
  options.limits = c.limits;
  const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", options);
  ASSERT_FALSE(result.errors.empty()) << "parsed without error:\n" << Dump(result.ops);
  EXPECT_EQ(result.errors.front().Text(), c.error);
  EXPECT_TRUE(result.ops.empty());
}

INSTANTIATE_TEST_SUITE_P(Expansion, Limit, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LimitCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(Limits, LineExactlyAtTheCapsIsAccepted) {
  // "[HKLM\0123456789]" is 17 bytes, reached through A -> B (two levels).
  const std::string text = "#define B 0123456789\n#define A $(B)\n[HKLM\\$(A)]\n";
  regfile::Options options;
  options.limits.expansionDepth = 2;
  options.limits.lineBytes = 17;
  options.limits.expandedBytes = 17;
  const regfile::Result fits = regfile::ParseText(text, kFile, "/nonexistent", options);
  ASSERT_TRUE(fits.errors.empty()) << fits.errors.front().Text();
  EXPECT_EQ(Dump(fits.ops), Dump({Create("0123456789", 3)}));

  // Only the line cap drops, to one byte under the 17 needed; the other two still fit, so the
  // message must name this one.
  options.limits.lineBytes = 16;
  const regfile::Result over = regfile::ParseText(text, kFile, "/nonexistent", options);
  ASSERT_FALSE(over.errors.empty());
  EXPECT_EQ(over.errors.front().Text(), "t.reg:3: line exceeds 16 bytes after $(NAME) expansion");
}

}  // namespace
}  // namespace regfile_test
