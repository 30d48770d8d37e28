// Quoted strings are read a run at a time, and ASCII text widened several characters at once:
// a quote, an escape or a character beyond ASCII at every place in texts of every length up to
// past two such runs must read as the plain character-by-character reading does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

constexpr std::size_t kLongest = 40;  // past runs of sixteen, eight and four, and the tails after them

// The filler at `i`: letters that differ from place to place, so that a run copied short, long
// or shifted shows.
char Filler(std::size_t i) { return static_cast<char>('a' + i % 26); }

// What the registry holds for `units`: each UTF-16 unit as two bytes, then the NUL unit.
Bytes Utf16Nul(const std::u16string& units) {
  Bytes out;
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

regfile::Result ParseOne(const std::string& valueLine) {
  return regfile::ParseText("[HKLM\\A]\n" + valueLine + "\n", kFile, "/nonexistent", {});
}

// One special piece at one place in a text of filler.
struct Piece {
  const char* name;
  std::string written;   // as it stands in the file, between the quotes
  std::u16string units;  // what it reads as
};

const std::vector<Piece>& Pieces() {
  static const std::vector<Piece> pieces = {
      {"escaped_quote", "\\\"", u"\""},
      {"escaped_backslash", "\\\\", u"\\"},
      {"two_escapes", "\\\\\\\"", u"\\\""},
      {"e_acute", "\xC3\xA9", u"\u00E9"},
      {"euro_sign", "\xE2\x82\xAC", u"\u20AC"},
      {"beyond_the_plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  return pieces;
}

TEST(StringRuns, APieceAnywhereInATextReadsAsWritten) {
  for (const Piece& piece : Pieces()) {
    for (std::size_t length = 0; length <= kLongest; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string written;
        std::u16string units;
        for (std::size_t i = 0; i < at; ++i) {
          written += Filler(i);
          units += static_cast<char16_t>(Filler(i));
        }
        written += piece.written;
        units += piece.units;
        for (std::size_t i = at; i < length; ++i) {
          written += Filler(i);
          units += static_cast<char16_t>(Filler(i));
        }
        SCOPED_TRACE(std::string(piece.name) + " at " + std::to_string(at) + " of " +
                     std::to_string(length) + ": " + written);
        // As the data, and as the name of a value whose data is a string too.
        const regfile::Result data = ParseOne("\"n\"=\"" + written + "\"");
        ASSERT_TRUE(data.errors.empty()) << data.errors.front().Text();
        ASSERT_EQ(data.ops.size(), 2u);
        EXPECT_EQ(data.ops[1].data.ToVector(), Utf16Nul(units));
        const regfile::Result named = ParseOne("\"" + written + "\"=\"v\"");
        ASSERT_TRUE(named.errors.empty()) << named.errors.front().Text();
        ASSERT_EQ(named.ops.size(), 2u);
        // The name keeps the text with its escapes undone, as UTF-8.
        std::string unescaped;
        for (std::size_t i = 0; i < written.size(); ++i) {
          if (written[i] == '\\') ++i;
          unescaped += written[i];
        }
        EXPECT_EQ(named.ops[1].name.str(), unescaped);
        EXPECT_EQ(named.ops[1].data.ToVector(), Sz("v"));
      }
    }
  }
}

// A string that does not end, or an escape that is not one, anywhere along a text: the error
// stands at the line's end, or under the '\'.
TEST(StringRuns, AnUnendedStringOrABadEscapeIsFoundWhereItIs) {
  for (std::size_t length = 0; length <= kLongest; ++length) {
    std::string filler;
    for (std::size_t i = 0; i < length; ++i) filler += Filler(i);
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string open = "\"n\"=\"" + filler;  // column 1 is the name's '"'
    const regfile::Result unended = ParseOne(open);
    ASSERT_EQ(unended.errors.size(), 1u);
    EXPECT_EQ(unended.errors[0].message, "expected '\"' at end of string");
    EXPECT_EQ(unended.errors[0].where.column, static_cast<int>(open.size()) + 1);
    const regfile::Result trailing = ParseOne(open + "\\");
    ASSERT_EQ(trailing.errors.size(), 1u);
    EXPECT_EQ(trailing.errors[0].where.column, static_cast<int>(open.size()) + 2);
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string line = "\"n\"=\"\\\\" + filler.substr(0, at) + "\\q" + filler.substr(at) + "\"";
      const regfile::Result bad = ParseOne(line);
      ASSERT_EQ(bad.errors.size(), 1u) << line;
      EXPECT_EQ(bad.errors[0].message, "unknown escape '\\q' in string: expected \\\\ or \\\"");
      // Behind the name's "n"=", the escaped backslash and `at` letters.
      EXPECT_EQ(bad.errors[0].where.column, static_cast<int>(5 + 2 + at + 1)) << line;
    }
  }
}


// Hex bytes are taken without the general steps while "xx," follows "xx,": a byte written
// otherwise at any place in lists of every length up to 20 reads as it does alone.
TEST(HexRuns, AByteWrittenOtherwiseAnywhereInAListReadsAsWritten) {
  struct Odd {
    const char* name;
    std::string written;  // in place of the byte's "xx"
    int value;            // the byte it reads as; -1: an error
    const char* error = "";
    std::size_t errorAt = 0;  // the error's column after the byte's first character
  };
  const std::vector<Odd> odds = {
      {"one_digit", "5", 0x05},
      {"upper_case", "AB", 0xAB},
      {"blank_before", " 7f", 0x7F},
      {"not_a_digit", "g0", -1, "hex: expected two hex digits", 0},
      // Read as the one-digit byte 0, then no comma.
      {"second_not_a_digit", "0g", -1, "hex: expected ',' between bytes", 1},
  };
  constexpr std::size_t kLongestList = 20;
  for (const Odd& odd : odds) {
    for (std::size_t length = 1; length <= kLongestList; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string list;
        Bytes expected;
        std::size_t column = 0;  // of the odd byte, 1-based
        for (std::size_t i = 0; i < length; ++i) {
          if (i > 0) list += ",";
          const std::size_t filler = (i * 37 + 11) % 256;
          if (i == at) {
            column = std::string("\"h\"=hex:").size() + list.size() + 1;
            list += odd.written;
            expected.push_back(static_cast<std::uint8_t>(odd.value));
          } else {
            static const char kDigits[] = "0123456789abcdef";
            list += kDigits[filler / 16];
            list += kDigits[filler % 16];
            expected.push_back(static_cast<std::uint8_t>(filler));
          }
        }
        SCOPED_TRACE(std::string(odd.name) + " at " + std::to_string(at) + ": " + list);
        const regfile::Result result = ParseOne("\"h\"=hex:" + list);
        if (odd.value < 0) {
          ASSERT_EQ(result.errors.size(), 1u);
          EXPECT_EQ(result.errors[0].message, odd.error);
          EXPECT_EQ(result.errors[0].where.column, static_cast<int>(column + odd.errorAt));
          continue;
        }
        ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
        ASSERT_EQ(result.ops.size(), 2u);
        EXPECT_EQ(result.ops[1].data.ToVector(), expected);
      }
    }
  }
}

}  // namespace
}  // namespace regfile_test
