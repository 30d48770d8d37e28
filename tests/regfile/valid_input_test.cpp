// Valid registry files and the exact ops they give: one row per form of the dialect.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/reg_writer.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

using regfile::Op;

// One row of the table: a whole registry file, the ops it must give and the names defined while it
// is read. Rows are brace-initialised in member order, so a new member belongs at the end with a
// default, as `defines` has, or the existing rows would have to change. Both tests below take
// every row, so its text must parse without errors and also survive being written out and read
// again.
struct ValidCase {
  // Becomes the last part of the gtest name, so it has to be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  // The file's raw bytes, in whatever encoding the row is about. A row given as a plain literal
  // ends at the first NUL byte, which is why UTF-16 text goes through Utf16LeFile, whose result
  // carries its own length.
  std::string text;
  std::vector<Op> ops;
  // Entries are a bare name or `NAME=text`. With "NUM=2a", `dword:$(NUM)` reads as 0x2A; the bare
  // "EMPTY" counts as defined but expands to nothing, so "$(EMPTY)" gives an empty string holding
  // just its NUL unit.
  std::set<std::string> defines = {};
  // gtest shows the row by name.
  friend void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }
};

// A UTF-16LE file with byte-order mark.
std::string Utf16LeFile(const std::u16string& text) {
  // U+FEFF with its low byte first, the order that the loop below keeps for the text as well.
  std::string out = "\xFF\xFE";
  // Goes by UTF-16 units, not characters: U+1F600 is the surrogate pair D83D DE00 and comes out as
  // the bytes 3D D8 00 DE, the same four that the row expects as value data.
  for (const char16_t unit : text) {
    // Low byte, then high byte: 'A' gives 41 00 and U+00E9 gives E9 00. The zero bytes are part of
    // the file, so they are pushed one at a time rather than appended as a C string, which would
    // stop at them.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  // No NUL unit is added at the end: this is file content, unlike the string data that Sz builds.
  return out;
}

// The table is built on the first call and shared from then on. A new form of the dialect needs
// just a row here; the suite at the end picks it up for both tests.
const std::vector<ValidCase>& Cases() {
  // Expected data is what the registry stores, not what the file shows. `dword:1234567` is padded
  // to eight digits and stored low byte first, as 67 45 23 01. In a file with no header or with
  // REGEDIT4, hex(2) and hex(7) bytes are widened through the code page, so 80,e9,00 becomes AC 20
  // E9 00 00 00; under the Version 5.00 header they stay as written. Plain hex and hex(1) are not
  // widened in either case. Sections under roots other than HKLM give no ops, not even deletions.
  static const std::vector<ValidCase> cases = {
      {"string_value_without_header",
       R"([HKEY_LOCAL_MACHINE\Drivers\PCMCIA\Card]
"Dll"="card.dll"
)",
       {Create(R"(Drivers\PCMCIA\Card)", 1),
        Set(R"(Drivers\PCMCIA\Card)", "Dll", 1, Sz("card.dll"), 2)}},
      {"regedit4_header_and_unnamed_value",
       "REGEDIT4\n\n[HKLM\\Drivers]\n@=\"default\"\n",
       {Create("Drivers", 3), Set("Drivers", "", 1, Sz("default"), 4)}},
      {"version5_header",
       "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"x\"=\"y\"\n",
       {Create("A", 2), Set("A", "x", 1, Sz("y"), 3)}},
      {"escapes_in_name_and_data",
       R"([HKLM\A]
"say \"hi\""="C:\\dir\\ \"q\""
)",
       {Create("A", 1), Set("A", R"(say "hi")", 1, Sz(R"(C:\dir\ "q")"), 2)}},
      {"empty_string", "[HKLM\\A]\n\"e\"=\"\"\n", {Create("A", 1), Set("A", "e", 1, {0, 0}, 2)}},
      {"loc_prefix_inside_longer_text_is_plain_text",
       "[HKLM\\A]\n\"t\"=\"LOC_ is text\"\n",
       {Create("A", 1), Set("A", "t", 1, Sz("LOC_ is text"), 2)}},
      {"non_ascii_key_name_and_data",
       "[HKLM\\Caf\xC3\xA9]\n\"\xE2\x82\xAC\"=\"\xC3\xA9\xF0\x9F\x98\x80\"\n",
       {Create("Caf\xC3\xA9", 1),
        Set("Caf\xC3\xA9", "\xE2\x82\xAC", 1, {0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 2)}},
      {"dword_one_to_eight_digits",
       R"([HKLM\N]
"d1"=dword:1
"d2"=dword:AB
"d4"=dword:0000ffFF
"d7"=dword:1234567
"d8"=dword:12345678
"max"=dword:FFFFFFFF
"zero"=dword:00000000
"upper"=DWORD:2
)",
       {Create("N", 1), Set("N", "d1", 4, {0x01, 0, 0, 0}, 2),
        Set("N", "d2", 4, {0xAB, 0, 0, 0}, 3), Set("N", "d4", 4, {0xFF, 0xFF, 0, 0}, 4),
        Set("N", "d7", 4, {0x67, 0x45, 0x23, 0x01}, 5),
        Set("N", "d8", 4, {0x78, 0x56, 0x34, 0x12}, 6),
        Set("N", "max", 4, {0xFF, 0xFF, 0xFF, 0xFF}, 7), Set("N", "zero", 4, {0, 0, 0, 0}, 8),
        Set("N", "upper", 4, {0x02, 0, 0, 0}, 9)}},
      {"hex_binary_list",
       "[HKLM\\A]\n\"b\"=hex:00,01,7f,80,fF,AB\n",
       {Create("A", 1), Set("A", "b", 3, {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xAB}, 2)}},
      {"hex_list_ends_of_a_line",
       "[HKLM\\A]\n\"one\"=hex:0a\n\"digit\"=hex:01,02,3\n\"comment\"=hex:01,02;c\n"
       "\"blank\"=hex:01,ff \n\"upper\"=HEX:Fe,dC\n\"mixed\"=Hex(3):00,01\n"
       "\"strings\"=MULTI_SZ:\"a\"\n",
       {Create("A", 1), Set("A", "one", 3, {0x0A}, 2), Set("A", "digit", 3, {1, 2, 3}, 3),
        Set("A", "comment", 3, {1, 2}, 4), Set("A", "blank", 3, {1, 0xFF}, 5),
        Set("A", "upper", 3, {0xFE, 0xDC}, 6), Set("A", "mixed", 3, {0, 1}, 7),
        Set("A", "strings", 7, {'a', 0, 0, 0, 0, 0}, 8)}},
      {"hex_empty_trailing_comma_and_blanks",
       "[HKLM\\A]\n\"e\"=hex:\n\"t\"=hex:01,02,\n\"s\"=hex: 01 , 02\t\n",
       {Create("A", 1), Set("A", "e", 3, {}, 2), Set("A", "t", 3, {1, 2}, 3),
        Set("A", "s", 3, {1, 2}, 4)}},
      {"hex_continuation_with_comments_and_blank_lines",
       "[HKLM\\C]\n"
       "\"c\"=hex:01,02,\\\n"
       "  03,04,\\ ; a comment behind the backslash\n"
       "\t05,\\\n"
       "\n"
       "  ; a comment line inside the list\n"
       "  06\n"
       "\"after\"=dword:1\n",
       {Create("C", 1), Set("C", "c", 3, {1, 2, 3, 4, 5, 6}, 2),
        Set("C", "after", 4, {1, 0, 0, 0}, 8)}},
      {"hex_continuation_right_after_colon",
       "[HKLM\\C]\n\"c\"=hex:\\\n  01,02\n",
       {Create("C", 1), Set("C", "c", 3, {1, 2}, 2)}},
      {"hex_n_for_any_type",
       R"([HKLM\T]
"none"=hex(0):
"qword"=hex(b):01,00,00,00,00,00,00,00
"big"=hex(12345678):ff
"max"=hex(ffffffff):01
"dw"=HEX(4):01,00,00,00
)",
       {Create("T", 1), Set("T", "none", 0, {}, 2),
        Set("T", "qword", 11, {1, 0, 0, 0, 0, 0, 0, 0}, 3), Set("T", "big", 0x12345678, {0xFF}, 4),
        Set("T", "max", 0xFFFFFFFF, {0x01}, 5), Set("T", "dw", 4, {1, 0, 0, 0}, 6)}},
      {"ansi_file_without_header_widens_hex2_and_hex7",
       R"([HKLM\A]
"p"=hex(2):25,53,25,00
"m"=hex(7):61,00,62,00,00
"b"=hex:61,00
"s"=hex(1):61,00
)",
       {Create("A", 1), Set("A", "p", 2, {0x25, 0, 0x53, 0, 0x25, 0, 0, 0}, 2),
        Set("A", "m", 7, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}, 3), Set("A", "b", 3, {0x61, 0}, 4),
        Set("A", "s", 1, {0x61, 0}, 5)}},
      {"regedit4_widens_hex2_as_latin1",
       "REGEDIT4\n[HKLM\\A]\n\"p\"=hex(2):e9,ff,00\n",
       {Create("A", 2), Set("A", "p", 2, {0xE9, 0, 0xFF, 0, 0, 0}, 3)}},
      {"version5_keeps_hex2_and_hex7_as_written",
       "Windows Registry Editor Version 5.00\n[HKLM\\A]\n"
       "\"p\"=hex(2):25,00,53,00,00,00\n\"m\"=hex(7):61,00,00,00,00,00\n",
       {Create("A", 2), Set("A", "p", 2, {0x25, 0, 0x53, 0, 0, 0}, 3),
        Set("A", "m", 7, {0x61, 0, 0, 0, 0, 0}, 4)}},
      {"multi_sz_strings",
       "[HKLM\\A]\n\"m\"=multi_sz:\"a\",\"bc\"\n",
       {Create("A", 1), Set("A", "m", 7, Cat({Sz("a"), Sz("bc"), {0, 0}}), 2)}},
      {"multi_sz_empty_is_one_nul",
       "[HKLM\\A]\n\"m\"=multi_sz:\n",
       {Create("A", 1), Set("A", "m", 7, {0, 0}, 2)}},
      {"multi_sz_continuation_escapes_and_trailing_comma",
       "[HKLM\\A]\n"
       "\"m\"=multi_sz:\"x;y\" , \\ ; comment\n"
       "\n"
       "   \"q\\\"uote\",\"back\\\\slash\",\n"
       "\"n\"=multi_sz:\"only\"\n",
       {Create("A", 1),
        Set("A", "m", 7, Cat({Sz("x;y"), Sz("q\"uote"), Sz("back\\slash"), {0, 0}}), 2),
        Set("A", "n", 7, Cat({Sz("only"), {0, 0}}), 5)}},
      {"delete_values",
       "[HKLM\\A]\n\"x\"=-\n@=-\n\"y\" = -\n",
       {Create("A", 1), DeleteValue("A", "x", 2), DeleteValue("A", "", 3),
        DeleteValue("A", "y", 4)}},
      {"delete_key",
       "[-HKEY_LOCAL_MACHINE\\A\\B]\n[HKLM\\C]\n[-hklm\\D]\n",
       {DeleteKey("A\\B", 1), Create("C", 2), DeleteKey("D", 3)}},
      {"comments_on_their_own_and_behind_values",
       "; leading comment\n"
       "[HKLM\\A] ; behind a key\n"
       "\"s\"=\"x;y\" ; behind a string\n"
       "\"d\"=dword:10 ;behind a dword\n"
       "\"h\"=hex:01 ; behind hex\n"
       "   ; indented comment\n"
       "\"m\"=multi_sz:\"a\" ; behind multi_sz\n"
       "\"z\"=- ; behind a delete\n",
       {Create("A", 2), Set("A", "s", 1, Sz("x;y"), 3), Set("A", "d", 4, {0x10, 0, 0, 0}, 4),
        Set("A", "h", 3, {1}, 5), Set("A", "m", 7, Cat({Sz("a"), {0, 0}}), 7),
        DeleteValue("A", "z", 8)}},
      {"key_forms",
       "[HKEY_LOCAL_MACHINE]\n"
       "[HKLM\\A\\]\n"
       "[hkey_local_machine\\Mixed Case\\Sub Key]\n"
       "[HKLM\\odd]name]\n"
       "[HKLM\\semi;colon]\n",
       {Create("", 1), Create("A", 2), Create("Mixed Case\\Sub Key", 3), Create("odd]name", 4),
        Create("semi;colon", 5)}},
      {"values_follow_the_current_key",
       "[HKLM\\A]\n\"1\"=dword:1\n[HKLM\\B]\n\"2\"=dword:2\n[HKLM\\A]\n\"3\"=dword:3\n",
       {Create("A", 1), Set("A", "1", 4, {1, 0, 0, 0}, 2), Create("B", 3),
        Set("B", "2", 4, {2, 0, 0, 0}, 4), Create("A", 5), Set("A", "3", 4, {3, 0, 0, 0}, 6)}},
      {"blanks_around_equals_and_indentation",
       "  [HKLM\\A]\n  \"a\" = \"b\"\n\t@\t=\tdword:1\n",
       {Create("A", 1), Set("A", "a", 1, Sz("b"), 2), Set("A", "", 4, {1, 0, 0, 0}, 3)}},
      {"if_takes_defined_names",
       "[HKLM\\A]\nIF CARD\n\"in\"=dword:1\nENDIF\nIF OTHER\n\"out\"=dword:2\nENDIF\n",
       {Create("A", 1), Set("A", "in", 4, {1, 0, 0, 0}, 3)},
       {"CARD"}},
      {"if_negated_takes_undefined_names",
       "[HKLM\\A]\nIF OTHER !\n\"in\"=dword:1\nENDIF\nIF CARD!\n\"out\"=dword:2\nENDIF\n",
       {Create("A", 1), Set("A", "in", 4, {1, 0, 0, 0}, 3)},
       {"CARD"}},
      {"if_else_nested",
       "[HKLM\\A]\n"
       "IF CARD\n"
       " IF OTHER\n"
       "\"x\"=dword:1\n"
       " ELSE\n"
       "\"y\"=dword:2\n"
       " ENDIF\n"
       "ELSE\n"
       "\"z\"=dword:3\n"
       " IF CARD\n"
       "\"zz\"=dword:4\n"
       " ENDIF\n"
       "ENDIF\n",
       {Create("A", 1), Set("A", "y", 4, {2, 0, 0, 0}, 6)},
       {"CARD"}},
      {"branch_not_taken_is_not_read",
       "[HKLM\\A]\n"
       "IF NOPE\n"
       "garbage that is no registry line\n"
       "\"v\"=\"$(UNDEFINED)\"\n"
       "#include \"nowhere.reg\"\n"
       "#define NOPE_AFTER 1\n"
       "IF ALSO_NOPE\n"
       "ENDIF\n"
       "ENDIF\n"
       "IF NOPE_AFTER !\n"
       "\"after\"=dword:1\n"
       "ENDIF\n",
       {Create("A", 1), Set("A", "after", 4, {1, 0, 0, 0}, 11)}},
      {"conditional_keywords_ignore_case",
       "[HKLM\\A]\nif X\n\"a\"=\"b\"\nelse\nEndIf\n",
       {Create("A", 1), Set("A", "a", 1, Sz("b"), 3)},
       {"X"}},
      {"define_and_expansion_in_key_name_and_data",
       "#define ROOT Drivers\\PCMCIA\n"
       "#define NAME Dll\n"
       "#define FILE card.dll\n"
       "#define FULL $(ROOT)\\Card ; a comment behind the define\n"
       "[HKLM\\$(FULL)]\n"
       "\"$(NAME)\"=\"$(FILE)\"\n"
       "\"n\"=dword:$(NUM)\n"
       "\"lit\"=\"cost: $5\"\n"
       "\"c\"=\"x\" ; $(UNDEFINED) only in a comment\n",
       {Create("Drivers\\PCMCIA\\Card", 5),
        Set("Drivers\\PCMCIA\\Card", "Dll", 1, Sz("card.dll"), 6),
        Set("Drivers\\PCMCIA\\Card", "n", 4, {0x2A, 0, 0, 0}, 7),
        Set("Drivers\\PCMCIA\\Card", "lit", 1, Sz("cost: $5"), 8),
        Set("Drivers\\PCMCIA\\Card", "c", 1, Sz("x"), 9)},
       {"NUM=2a"}},
      {"define_redefined_later_wins_and_counts_for_if",
       "#define V one\n[HKLM\\A]\n\"a\"=\"$(V)\"\n#define V two\n\"b\"=\"$(V)\"\n"
       "IF V\n\"c\"=\"$(EMPTY)\"\nENDIF\n",
       {Create("A", 2), Set("A", "a", 1, Sz("one"), 3), Set("A", "b", 1, Sz("two"), 5),
        Set("A", "c", 1, Sz(""), 7)},
       {"EMPTY"}},
      {"expansion_inside_hex_continuation",
       "#define B 02,03\n[HKLM\\A]\n\"h\"=hex:01,\\\n  $(B)\n",
       {Create("A", 2), Set("A", "h", 3, {1, 2, 3}, 3)}},
      {"crlf_line_breaks",
       "REGEDIT4\r\n[HKLM\\A]\r\n\"a\"=hex:01,\\\r\n  02\r\n\"s\"=\"x\"\r\n",
       {Create("A", 2), Set("A", "a", 3, {1, 2}, 3), Set("A", "s", 1, Sz("x"), 5)}},
      {"utf8_byte_order_mark",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKLM\\A]\n\"a\"=\"b\"\n",
       {Create("A", 2), Set("A", "a", 1, Sz("b"), 3)}},
      {"utf16le_with_byte_order_mark",
       Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Caf\u00e9]\r\n"
                   u"\"n\"=\"\U0001F600\"\r\n\"h\"=hex(2):41,00,00,00\r\n"),
       {Create("Caf\xC3\xA9", 3), Set("Caf\xC3\xA9", "n", 1, {0x3D, 0xD8, 0x00, 0xDE, 0, 0}, 4),
        Set("Caf\xC3\xA9", "h", 2, {0x41, 0, 0, 0}, 5)}},
      {"last_line_without_line_break",
       "[HKLM\\A]\n\"a\"=\"b\"",
       {Create("A", 1), Set("A", "a", 1, Sz("b"), 2)}},
      {"sections_under_other_roots_are_skipped",
       "[HKEY_CURRENT_USER\\Software]\n\"a\"=\"b\"\n[HKLM\\A]\n\"c\"=\"d\"\n"
       "[-HKCU\\Gone]\n[HKEY_CLASSES_ROOT\\x]\n@=\"y\"\n",
       {Create("A", 3), Set("A", "c", 1, Sz("d"), 4)}},
      // What desktop tools accept without doubt.
      {"blanks_after_dword_and_around_equals",
       "[HKLM\\A]\n\"a\"\t=\t dword: \t1f  \n@ = dword:\t2\t\n",
       {Create("A", 1), Set("A", "a", 4, {0x1F, 0, 0, 0}, 2), Set("A", "", 4, {2, 0, 0, 0}, 3)}},
      {"bare_cr_line_endings",
       "REGEDIT4\r[HKLM\\A]\r\"a\"=\"b\"\r\r\"c\"=hex:01,\\\r  02\r",
       {Create("A", 2), Set("A", "a", 1, Sz("b"), 3), Set("A", "c", 3, {1, 2}, 5)}},
      {"bare_cr_in_utf16",
       Utf16LeFile(u"[HKLM\\A]\r\"a\"=dword:1\r"),
       {Create("A", 1), Set("A", "a", 4, {1, 0, 0, 0}, 2)}},
      {"hash_comment_after_desktop_header",
       "REGEDIT4\n# exported by hand\n[HKLM\\A]\n#\n\"a\"=\"b\"\n",
       {Create("A", 3), Set("A", "a", 1, Sz("b"), 5)}},
      {"continuation_at_end_of_file_keeps_what_came_before",
       "[HKLM\\A]\n\"h\"=hex:01,\\\n  02,\\\n\n",
       {Create("A", 1), Set("A", "h", 3, {1, 2}, 2)}},
      {"multi_sz_continuation_at_end_of_file",
       "[HKLM\\A]\n\"m\"=multi_sz:\"a\",\\",
       {Create("A", 1), Set("A", "m", 7, Cat({Sz("a"), {0, 0}}), 2)}},
      {"ansi_expand_string_gets_its_nul",
       "REGEDIT4\n[HKLM\\A]\n\"e\"=hex(2):41,42\n\"m\"=hex(7):41,00,42\n\"z\"=hex(2):\n",
       {Create("A", 2), Set("A", "e", 2, {0x41, 0, 0x42, 0, 0, 0}, 3),
        Set("A", "m", 7, {0x41, 0, 0, 0, 0x42, 0, 0, 0}, 4), Set("A", "z", 2, {}, 5)}},
      {"version5_expand_string_stays_as_written",
       "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"e\"=hex(2):41,00\n",
       {Create("A", 2), Set("A", "e", 2, {0x41, 0}, 3)}},
      // Without a byte-order mark, text that is not UTF-8 is Windows-1252.
      {"windows1252_comment_and_text",
       "; \xA9 Vexa \x96 2003\n[HKLM\\Caf\xE9]\n\"n\"=\"\x80 \x93x\x94\"\n",
       {Create("Caf\xC3\xA9", 2),
        Set("Caf\xC3\xA9", "n", 1, {0xAC, 0x20, 0x20, 0, 0x1C, 0x20, 'x', 0, 0x1D, 0x20, 0, 0},
            3)}},
      {"windows1252_hex2_bytes_widened_by_the_code_page",
       "REGEDIT4\n[HKLM\\A]\n\"e\"=hex(2):80,e9,00\n",
       {Create("A", 2), Set("A", "e", 2, {0xAC, 0x20, 0xE9, 0, 0, 0}, 3)}},
  };
  return cases;
}

// Holds no state: each test parses its row afresh, so the tests can run alone or in any order.
class ValidInput : public ::testing::TestWithParam<ValidCase> {};

// Strict comparison: the number and order of the ops count, as do kind, key, name, type, data,
// file and line. A change in the importer that merely shifts a line number fails here, though the
// round trip below would still pass.
TEST_P(ValidInput, GivesExactlyTheseOps) {
  const ValidCase& c = GetParam();
  regfile::Options options;
  // The other options keep their defaults, so a row can vary the defined names and nothing else.
  options.defines = c.defines;
  // The file name has to be kFile, since the expected ops carry it by default and the dump prints
  // it. The table's one #include stands in a branch not taken, so no row needs a second file.
  const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", options);
  // Stops before the ops are compared, so a parse error is reported as itself and not as a list of
  // missing ops. The message is evaluated only on failure, when there is a first error for front()
  // to return.
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  // Compared as text, one op to a line. The value in the row version5_header, for example, becomes
  // `t.reg:3 set [A] "x" type=1 data=79000000`.
  EXPECT_EQ(Dump(result.ops), Dump(c.ops));
}

// What the writer makes of the ops imports to the same registry (`vexamf-sim reg`).
TEST_P(ValidInput, RoundTripsThroughTheWriter) {
  const ValidCase& c = GetParam();
  regfile::Options options;
  options.defines = c.defines;
  // Conditionals and expansions are settled in this first parse, so the writer gets plain ops with
  // the row's defines already applied.
  const regfile::Result first = regfile::ParseText(c.text, kFile, "/nonexistent", options);
  ASSERT_TRUE(first.errors.empty()) << first.errors.front().Text();
  // The flag may change the text that is written, but with either setting that text must read back
  // to the same registry.
  for (const bool provenance : {false, true}) {
    const std::string written = regfile::WriteRegistry(first.ops, provenance);
    // Parsed without the row's defines, because the written text has to stand on its own. The
    // other file name does no harm: State leaves locations out.
    const regfile::Result again = regfile::ParseText(written, "w.reg", "/nonexistent", {});
    // The written text goes into the message, since it exists nowhere else and the error's
    // position refers to it.
    ASSERT_TRUE(again.errors.empty()) << again.errors.front().Text() << "\n" << written;
    // State, not Dump, because the writer is free to group and reorder. The row
    // values_follow_the_current_key opens A, B and A again; its state is [a] with "1" and "3",
    // then [b] with "2", however the sections were written. Deletions show only by their effect:
    // the row delete_values comes down to [a] with no values on both sides.
    EXPECT_EQ(State(again.ops), State(first.ops)) << written;
  }
}

// Runs every row through both tests, under names such as
// Dialect/ValidInput.RoundTripsThroughTheWriter/empty_string, which can be used to filter for a
// single row.
INSTANTIATE_TEST_SUITE_P(Dialect, ValidInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ValidCase>& row) {
                           // Without this gtest would number the rows, and a row put in the middle
                           // would rename all those after it. gtest refuses duplicate names and
                           // names with other characters when it registers the tests, before any
                           // of them runs.
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace regfile_test
