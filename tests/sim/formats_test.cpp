// The small syntaxes of the command-line knobs, and registry data and numbers as the text report
// shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/findings/call_log_view.h"
#include "sim/input/knob_syntax.h"
#include "sim/text/value_text.h"

namespace {

// Checks the parsers for numbers, faults and registers, then the functions that turn registry data
// and numbers into text, by calling them directly. The parsers return an error text, empty on
// success, and write their result through a reference, so each test looks at both. The value tests
// build raw bytes as a registry holds them and compare the shown text. The last two tests try the
// plain-ASCII check exhaustively against a simple range comparison, because a fault there could
// depend on a byte's place or neighbour.
TEST(KnobSyntax, Numbers) {
  struct Row {
    std::string text;
    // The limit is inclusive: with 255, the text 255 is accepted and 256 refused.
    std::uint64_t max;
    bool ok;
    std::uint64_t value;
  };
  // The last two rows sit on either side of the 64-bit limit. The final one is 2 to the power 64,
  // which would wrap to 0 if overflow went unnoticed. A bare 0x has no digits and is refused, as
  // is the empty text.
  for (const Row& row : std::vector<Row>{{"0", 255, true, 0},
                                         {"255", 255, true, 255},
                                         {"256", 255, false, 0},
                                         {"0x1f", 255, true, 31},
                                         {"0XFF", 255, true, 255},
                                         {"0x", 255, false, 0},
                                         {"", 255, false, 0},
                                         {"-1", 255, false, 0},
                                         {"12a", 1000, false, 0},
                                         {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
                                         {"18446744073709551616", UINT64_MAX, false, 0}}) {
    SCOPED_TRACE(row.text);
    // No accepted row yields 99, so a value still at 99 shows that the parser left it alone.
    std::uint64_t value = 99;
    const std::string error = sim::ParseNumber(row.text, row.max, value);
    EXPECT_EQ(error.empty(), row.ok) << error;
    EXPECT_EQ(value, row.ok ? row.value : 99u) << "untouched on error";
  }
}

TEST(KnobSyntax, Faults) {
  struct Row {
    std::string text;
    // Compared as a prefix, so a row may give only the beginning of a longer message.
    std::string error;  // "" when accepted
    std::string op;
    std::uint64_t at, result;
  };
  // For FindEntry a RESULT of 0 is accepted and 0x10 refused, since the driver would go on to use
  // any other value as an entry. Without a RESULT the result is 0, as in AllocBlock:3.
  for (const Row& row : std::vector<Row>{
           {"AllocBlock:3", "", "AllocBlock", 3, 0},
           {"EnumSubkey:2:234", "", "EnumSubkey", 2, 234},
           {"CardRegisterClient:1:0x0", "", "CardRegisterClient", 1, 0},
           {"AllocBlock", "expected OP:K[:RESULT], got 'AllocBlock'", "", 0, 0},
           {":3", "expected OP:K[:RESULT], got ':3'", "", 0, 0},
           {"AllocBlock:0", "K counts calls from 1, got 0", "", 0, 0},
           {"AllocBlock:x", "K: expected a number", "", 0, 0},
           {"AllocBlock:1:y", "RESULT: expected a number", "", 0, 0},
           {"AllocBlock:1:5", "RESULT: AllocBlock returns the block the driver writes", "", 0, 0},
           {"FindEntry:2:0x10", "RESULT: FindEntry returns the entry the driver calls", "", 0, 0},
           {"FindEntry:2:0", "", "FindEntry", 2, 0},
           {"Frobnicate:1", "unknown operation 'Frobnicate'", "", 0, 0},
           {"TracePrint:1", "unknown operation 'TracePrint'", "", 0, 0}}) {
    SCOPED_TRACE(row.text);
    sim::FaultSetup fault;
    const std::string error = sim::ParseFault(row.text, fault);
    EXPECT_EQ(error.substr(0, row.error.size()), row.error);
    // Needed beside the prefix check: for an accepted row the prefix is empty and would match any
    // error at all.
    EXPECT_EQ(error.empty(), row.error.empty()) << error;
    if (row.error.empty()) {
      EXPECT_EQ(fault.op, row.op);
      EXPECT_EQ(fault.at, row.at);
      EXPECT_EQ(fault.result, row.result);
    }
  }
}

TEST(KnobSyntax, Registers) {
  std::uint32_t offset = 0;
  std::uint8_t value = 0;
  EXPECT_EQ(sim::ParseRegister("16=0x41", offset, value), "");
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(value, 0x41);
  // The same digits with 0x in front mean 22, not 16, so the offset's base follows its prefix.
  EXPECT_EQ(sim::ParseRegister("0x16=7", offset, value), "");
  EXPECT_EQ(offset, 0x16u);
  EXPECT_EQ(sim::ParseRegister("5", offset, value), "expected OFFSET=VALUE, got '5'");
  // One more than a byte can hold. Only the VALUE label is looked for, which shows which side of
  // the equals sign was blamed.
  EXPECT_NE(sim::ParseRegister("5=256", offset, value).find("VALUE: "), std::string::npos);
  EXPECT_NE(sim::ParseRegister("x=1", offset, value).find("OFFSET: "), std::string::npos);
}

// Lays out each unit low byte first, so U+00E9 becomes E9 00. Nothing is added: rows that want a
// closing NUL append it themselves, and a lone surrogate passes through unchanged.
std::vector<std::uint8_t> Utf16(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

TEST(ValueText, ShowsDataByType) {
  using Bytes = std::vector<std::uint8_t>;
  struct Row {
    std::string name;
    std::uint32_t type;
    Bytes data;
    std::string text;
  };
  // Texts with a NUL inside give their length, as the constructor would otherwise stop at the
  // first one: Sckt, NUL, Name and two NULs make 11 units. Numbers are read low byte first, so 00
  // ab 12 00 is 0x0012ab00, or 1223424. Data whose size does not fit its type, such as three bytes
  // of string or two of dword, is shown as plain hex bytes. The lone surrogate comes out as
  // U+FFFD, the three bytes EF BF BD.
  for (const Row& row : std::vector<Row>{
           {"string", 1, Utf16(std::u16string(u"VMF1:") + u'\0'), "\"VMF1:\""},
           {"string_without_nul", 1, Utf16(u"ab"), "\"ab\""},
           {"expand_string", 2, Utf16(std::u16string(u"%WIN%") + u'\0'), "\"%WIN%\""},
           {"string_with_control", 1, Utf16(std::u16string(u"a\r\n") + u'\0'), "\"a\\r\\n\""},
           {"odd_sized_string", 1, {0x41, 0x00, 0x42}, "41 00 42"},
           {"multi_string", 7, Utf16(std::u16string(u"Sckt\0Name\0\0", 11)), "\"Sckt\", \"Name\""},
           {"empty_multi_string", 7, {0, 0}, "(no strings)"},
           {"empty_string", 1, {}, "\"\""},
           {"string_with_more_after_nul", 1, Utf16(std::u16string(u"ab\0cd", 5)), "\"ab\""},
           {"dword", 4, {0x08, 0, 0, 0}, "0x00000008 (8)"},
           {"zero", 4, {0, 0, 0, 0}, "0x00000000 (0)"},
           {"inner_digits", 4, {0x00, 0xab, 0x12, 0x00}, "0x0012ab00 (1223424)"},
           {"all_bits", 4, {0xff, 0xff, 0xff, 0xff}, "0xffffffff (4294967295)"},
           {"short_dword", 4, {0x01, 0x02}, "01 02"},
           {"binary", 3, {0x01, 0x00}, "01 00"},
           {"empty", 3, {}, "(empty)"},
           {"unknown_type", 9, {0xab}, "ab"},
           {"string_past_ascii", 1, Utf16(std::u16string(u"caf\u00e9") + u'\0'), "\"caf\u00e9\""},
           {"string_with_del", 1, Utf16(std::u16string(u"a\x7f") + u'\0'), "\"a\\x7f\""},
           {"string_with_lone_surrogate", 1, Utf16(std::u16string(1, u'\xd800')),
            "\"\xef\xbf\xbd\""}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sim::DataText(row.type, row.data), row.text);
    // Appended after what a line already holds, the same text.
    std::string line = "  Key  ";
    sim::AppendDataText(line, row.type, row.data);
    EXPECT_EQ(line, "  Key  " + row.text);
  }
  EXPECT_EQ(sim::TypeName(7), "multi_sz");
  // Handles, contexts and addresses: lowercase hex without leading zeros.
  EXPECT_EQ(sim::HexNumber(0), "0x0");
  EXPECT_EQ(sim::HexNumber(0x1001), "0x1001");
  EXPECT_EQ(sim::HexNumber(0xffffffffffffffffu), "0xffffffffffffffff");
  EXPECT_EQ(sim::TypeName(9), "type 9");
}

// Every byte at every place of texts from 1 to 40 bytes (two words and a tail; two blocks of
// sixteen and the last sixteen read again): plain exactly when each byte is printable ASCII.
TEST(Printable, PlainAsciiAtEveryPlace) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        // All other bytes are printable, so the expected answer depends on the one byte replaced
        // next.
        std::string text(length, 'a');
        text[at] = static_cast<char>(byte);
        const bool plain = byte >= 0x20 && byte < 0x7f;
        // Stops at the first mismatch, since the loops make 820 × 256 = 209920 checks and one
        // fault could fail thousands of them.
        ASSERT_EQ(sim::IsPlainAscii(text), plain) << "length " << length << ", byte " << byte
                                                  << " at " << at;
      }
    }
  }
  EXPECT_TRUE(sim::IsPlainAscii(""));
  EXPECT_TRUE(sim::IsPlainAscii(" ~~~~~~~~~~~~~~~ "));
}

// Every pair of neighbouring bytes, inside a word, across two words and in the last bytes a text
// reads again: a byte never hides its neighbour (a borrow or a carry between the bytes of a word).
TEST(Printable, PlainAsciiWithEveryNeighbour) {
  // With 15 bytes and words of eight, the pairs lie at 5 and 6 within the first word, at 7 and 8
  // across the boundary, and at 13 and 14 at the very end.
  for (std::size_t at : {std::size_t{5}, std::size_t{7}, std::size_t{13}}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        std::string text(15, 'a');
        text[at] = static_cast<char>(first);
        text[at + 1] = static_cast<char>(second);
        const auto printable = [](int byte) { return byte >= 0x20 && byte < 0x7f; };
        ASSERT_EQ(sim::IsPlainAscii(text), printable(first) && printable(second))
            << "bytes " << first << ", " << second << " at " << at;
      }
    }
  }
}

}  // namespace
