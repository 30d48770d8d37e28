// Texts cross between the driver's UTF-16 and the host's UTF-8: ASCII unit for byte, anything
// else converted, a lone surrogate as U+FFFD, wherever in the text the first non-ASCII unit is.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_os.h"

namespace {

struct Case {
  const char* what;
  std::u16string wide;
  std::string narrow;
};

TEST(TextConversionTest, ToUtf8ConvertsWhereverTheFirstNonAsciiUnitIs) {
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Drivers\\Active\\05", "Drivers\\Active\\05"},
      {"the last unit beyond ASCII", u"Drivers\\caf\u00e9", "Drivers\\caf\xc3\xa9"},
      {"the first unit beyond ASCII", u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {"a unit just past ASCII", u"a\u0080", "a\xc2\x80"},
      {"a pair", u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
      {"a lone high surrogate last", std::u16string(u"key") + char16_t(0xD800),
       "key\xef\xbf\xbd"},
      {"a lone low surrogate first", std::u16string(1, char16_t(0xDC00)) + u"key",
       "\xef\xbf\xbdkey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hostos::ToUtf8(std::u16string_view(c.wide)), c.narrow);
  }
  EXPECT_EQ(hostos::ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

// A path is narrowed several units at a time: a unit beyond ASCII anywhere among them, the first,
// the last of a group, the first of the next or the text's last, is converted all the same.
TEST(TextConversionTest, ToUtf8ConvertsAUnitBeyondAsciiAnywhereInALongText) {
  const std::u16string ascii = u"Drivers\\Bench\\child7";  // 20 units
  const struct {
    char16_t unit;
    std::string utf8;
  } units[] = {{u'\u0080', "\xc2\x80"},
               {u'\u00ff', "\xc3\xbf"},
               {u'\u0100', "\xc4\x80"},  // past a byte
               {u'\u8000', "\xe8\x80\x80"},
               {char16_t(0xD800), "\xef\xbf\xbd"}};  // a lone surrogate
  for (const auto& u : units) {
    for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 19u}) {
      SCOPED_TRACE(testing::Message() << "unit " << std::hex << unsigned{u.unit} << " at "
                                      << std::dec << at);
      std::u16string wide = ascii;
      wide[at] = u.unit;
      std::string narrow(ascii.begin(), ascii.end());
      narrow.replace(at, 1, u.utf8);
      EXPECT_EQ(hostos::ToUtf8(std::u16string_view(wide)), narrow);
      EXPECT_EQ(hostos::ToUtf8(wide.c_str()), narrow);
    }
  }
  EXPECT_EQ(hostos::ToUtf8(std::u16string_view(ascii)), "Drivers\\Bench\\child7");
}

TEST(TextConversionTest, ToUtf16ConvertsWhereverTheFirstNonAsciiByteIs) {
  const Case cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"Drivers\\Bench\\c7", "Drivers\\Bench\\c7"},
      {"the last byte beyond ASCII", u"caf\u00e9", "caf\xc3\xa9"},
      {"the first byte beyond ASCII", u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {"a pair", u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
      {"an invalid byte", u"a\uFFFDb", "a\xff" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hostos::ToUtf16(c.narrow), c.wide);
  }
}

}  // namespace
