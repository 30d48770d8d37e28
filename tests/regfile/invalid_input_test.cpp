// Bad registry files: each stops the parse with "file:line: what was expected" and no ops.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

// Runs malformed registry texts through regfile::ParseText and compares the first error, word for
// word, with the one expected. Cases() holds one row per mistake. The parameterised test takes a
// row at a time, passes its text and defines to the parser, and also requires that no ops come
// back. Messages that several rows share sit in constants above the table, so a change of wording
// is made once. The last test has no table: it builds key paths in loops, so that the check for
// empty names meets its two separators at many offsets, and paths with single separators still
// parse.
struct InvalidCase {
  const char* name;
  // A std::string rather than a char pointer, because the rows built with Raw() carry NUL bytes
  // that a pointer's implied length would stop at.
  std::string text;
  std::string error;  // the whole Error::Text()
  // Each entry is a bare name, as "A", or a name with its text, as "P=(A)". Rows that leave it out
  // parse with no names defined beyond their own #define lines.
  std::set<std::string> defines = {};
  // gtest shows the row by name.
  friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }
};

// A string literal with its embedded NULs, without the final one.
template <std::size_t N>
std::string Raw(const char (&text)[N]) {
  // N counts the terminator the compiler appends, and the constructor with a length copies NULs
  // like other bytes. In utf16_odd_length the literal has N = 8, so the text is 7 bytes: a
  // two-byte mark, two whole characters and a lone 'A', which is half of a third.
  return std::string(text, N - 1);
}

// Ends before the name, because each row appends the root as it was written, in double quotes.
// Empty brackets therefore end in a pair of quotes with nothing between them, and a blank after
// '[' shows up inside the quotes.
const std::string kRoot = "expected HKEY_LOCAL_MACHINE or HKLM at start of key, found ";
// A deleting header leaves no current key behind it, so a value after one fails just as a value
// before the first header does. This holds for a key under a root that is skipped, too.
const std::string kOutOfKey = "value outside of any key";
// Given when the text after '=' begins none of the forms: nothing at all, a bare word, or an
// unknown prefix such as expand_sz:.
const std::string kDataForms = R"(expected '"', '-', dword:, hex:, hex(N): or multi_sz: after '=')";
// One message for a wrong count and for a wrong character: no digits, nine digits, a 'g' among
// them or a minus sign all end here.
const std::string kDword = "dword: expected 1 to 8 hex digits";
// Covers the number and its closing parenthesis. A missing ':' after a well-formed hex(2) has a
// message of its own.
const std::string kHexN = "hex(N): expected 1 to 8 hex digits and ')'";
// Text that only becomes a reference once its neighbours are expanded is refused, even if the name
// is defined. With P=(A) and A=x, "$$(P)" turns into "$(A)", and the parse stops there instead of
// going on to "x".
const std::string kFormedReference =
    "$(NAME) expansion gives a new '$(', which is not expanded again: expected text without '$('";
// The answer to a line that begins like none of the known forms, such as foo=bar or 1. A line
// holding a LOC_ token is reported as an unresolved token instead.
const std::string kLineStart =
    R"(expected '[key]', '"name"=', '@=', ';', IF, ELSE, ENDIF, #define or #include)";

const std::vector<InvalidCase>& Cases() {
  // A \x escape takes in as many hex digits as follow it. That is why utf16_unpaired_surrogate
  // breaks its literal after \xFE: joined up, the 'a' would be read as part of the escape. Take
  // the same care in new rows whose escape is followed by 0-9 or a-f.
  static const std::vector<InvalidCase> cases = {
      // Key headers.
      {"key_without_closing_bracket", "[HKLM\\A\n", "t.reg:1: expected ']' at end of key"},
      {"key_with_text_after_bracket", "[HKLM\\A] x\n", "t.reg:1: expected ']' at end of key"},
      {"key_under_unknown_root", "\n[HKEY_FOO\\A]\n", "t.reg:2: " + kRoot + "\"HKEY_FOO\""},
      {"key_under_root_the_device_lacks", "[HKEY_CURRENT_CONFIG\\A]\n",
       "t.reg:1: " + kRoot + "\"HKEY_CURRENT_CONFIG\""},
      {"key_empty_brackets", "[]\n", "t.reg:1: " + kRoot + "\"\""},
      {"key_root_with_blank_inside_bracket", "[ HKLM\\A]\n", "t.reg:1: " + kRoot + "\" HKLM\""},
      {"key_with_empty_component", "[HKLM\\A\\\\B]\n",
       R"(t.reg:1: empty name in key path ('\' twice in a row))"},
      {"key_with_two_trailing_backslashes", "[HKLM\\A\\\\]\n",
       R"(t.reg:1: empty name in key path ('\' twice in a row))"},
      {"delete_of_the_root", "[HKLM\\A]\n[-HKLM]\n",
       "t.reg:2: cannot delete the HKEY_LOCAL_MACHINE root"},
      // Where values may stand.
      {"value_before_any_key", "REGEDIT4\n\n\"a\"=\"b\"\n", "t.reg:3: " + kOutOfKey},
      {"value_after_deleted_key", "[HKLM\\A]\n[-HKLM\\A]\n\"a\"=\"b\"\n", "t.reg:3: " + kOutOfKey},
      {"value_after_deleted_foreign_key", "[HKCU\\A]\n[-HKCU\\A]\n@=\"b\"\n",
       "t.reg:3: " + kOutOfKey},
      // Names and strings.
      {"name_without_equals", "[HKLM\\A]\n\"a\" \"b\"\n", "t.reg:2: expected '=' after value name"},
      {"unnamed_without_equals", "[HKLM\\A]\n@\"b\"\n", "t.reg:2: expected '=' after value name"},
      {"unterminated_name", "[HKLM\\A]\n\"abc\n", R"(t.reg:2: expected '"' at end of value name)"},
      {"unterminated_string", "[HKLM\\A]\n\"a\"=\"abc\n",
       R"(t.reg:2: expected '"' at end of string)"},
      {"string_ending_in_backslash", "[HKLM\\A]\n\"a\"=\"abc\\\n",
       R"(t.reg:2: expected '"' at end of string)"},
      {"unknown_escape_in_string", "[HKLM\\A]\n\"a\"=\"x\\ny\"\n",
       R"(t.reg:2: unknown escape '\n' in string: expected \\ or \")"},
      {"unknown_escape_in_name", "[HKLM\\A]\n\n\"a\\tb\"=\"x\"\n",
       R"(t.reg:3: unknown escape '\t' in string: expected \\ or \")"},
      {"unknown_escape_of_non_ascii_character", "[HKLM\\A]\n\"a\"=\"\\\xC3\xA9\"\n",
       "t.reg:2: unknown escape '\\\xC3\xA9' in string: expected \\\\ or \\\""},
      {"text_after_string", "[HKLM\\A]\n\"a\"=\"b\" c\n",
       "t.reg:2: expected ';' or end of line after string"},
      {"text_after_delete", "[HKLM\\A]\n\"a\"=-x\n",
       "t.reg:2: expected ';' or end of line after '-'"},
      {"nothing_after_equals", "[HKLM\\A]\n\"a\"=\n", "t.reg:2: " + kDataForms},
      {"unknown_data_form", "[HKLM\\A]\n\"a\"=expand_sz:\"x\"\n", "t.reg:2: " + kDataForms},
      {"bare_word_as_data", "[HKLM\\A]\n\"a\"=word\n", "t.reg:2: " + kDataForms},
      // dword.
      {"dword_nine_digits", "[HKLM\\A]\n\"a\"=dword:123456789\n", "t.reg:2: " + kDword},
      {"dword_no_digits", "[HKLM\\A]\n\"a\"=dword:\n", "t.reg:2: " + kDword},
      {"dword_not_hex", "[HKLM\\A]\n\"a\"=dword:12g\n", "t.reg:2: " + kDword},
      {"dword_negative", "[HKLM\\A]\n\"a\"=dword:-1\n", "t.reg:2: " + kDword},
      // hex lists.
      {"hex_not_a_digit", "[HKLM\\A]\n\"a\"=hex:g0\n", "t.reg:2: hex: expected two hex digits"},
      {"hex_digit_then_letter", "[HKLM\\A]\n\"a\"=hex:0g\n",
       "t.reg:2: hex: expected ',' between bytes"},
      {"hex_last_byte_not_hex", "[HKLM\\A]\n\"a\"=hex:01,02,0g\n",
       "t.reg:2: hex: expected ',' between bytes"},
      {"hex_last_byte_not_a_digit", "[HKLM\\A]\n\"a\"=hex:01,02,g0\n",
       "t.reg:2: hex: expected two hex digits"},
      {"hex_double_comma", "[HKLM\\A]\n\"a\"=hex:01,,02\n",
       "t.reg:2: hex: expected two hex digits"},
      {"hex_three_digits", "[HKLM\\A]\n\"a\"=hex:012\n",
       "t.reg:2: hex: expected ',' between bytes"},
      {"hex_missing_comma", "[HKLM\\A]\n\"a\"=hex:01 02\n",
       "t.reg:2: hex: expected ',' between bytes"},
      {"hex_backslash_without_comma", "[HKLM\\A]\n\"a\"=hex:01\\\n  02\n",
       R"(t.reg:2: hex: expected ',' before '\')"},
      {"hex_text_after_backslash", "[HKLM\\A]\n\"a\"=hex:01,\\ 02\n",
       R"(t.reg:2: expected end of line after '\')"},
      {"hex_error_on_a_continued_line", "[HKLM\\A]\n\"a\"=hex:01,\\\n  02,\\\n  zz\n",
       "t.reg:4: hex: expected two hex digits"},
      {"hex_next_value_inside_continuation", "[HKLM\\A]\n\"a\"=hex:01,\\\n\"b\"=dword:1\n",
       "t.reg:3: hex: expected two hex digits"},
      {"hex_n_nine_digits", "[HKLM\\A]\n\"a\"=hex(123456789):00\n", "t.reg:2: " + kHexN},
      {"hex_n_empty", "[HKLM\\A]\n\"a\"=hex():00\n", "t.reg:2: " + kHexN},
      {"hex_n_without_closing_paren", "[HKLM\\A]\n\"a\"=hex(2:00\n", "t.reg:2: " + kHexN},
      {"hex_n_without_colon", "[HKLM\\A]\n\"a\"=hex(2)00\n", "t.reg:2: expected ':' after hex(N)"},
      // multi_sz.
      {"multi_sz_unquoted_string", "[HKLM\\A]\n\"a\"=multi_sz:a\n",
       R"(t.reg:2: multi_sz: expected '"')"},
      {"multi_sz_missing_comma", "[HKLM\\A]\n\"a\"=multi_sz:\"a\" \"b\"\n",
       "t.reg:2: multi_sz: expected ',' between strings"},
      {"multi_sz_backslash_without_comma", "[HKLM\\A]\n\"a\"=multi_sz:\"a\"\\\n\"b\"\n",
       R"(t.reg:2: multi_sz: expected ',' before '\')"},
      {"multi_sz_unterminated_string", "[HKLM\\A]\n\"a\"=multi_sz:\"a\",\"b\n",
       R"(t.reg:2: expected '"' at end of string)"},
      // Unresolved tokens.
      {"loc_token_for_dword", "[HKLM\\A]\n\"n\"=dword:LOC_NUMBER\n",
       "t.reg:2: unresolved token LOC_NUMBER"},
      {"loc_token_in_hex_list", "[HKLM\\A]\n\"h\"=hex:01,LOC_BYTES\n",
       "t.reg:2: unresolved token LOC_BYTES"},
      {"loc_token_as_a_line", "[HKLM\\A]\nLOC_SECTION\n", "t.reg:2: unresolved token LOC_SECTION"},
      {"undefined_name_in_string", "[HKLM\\A]\n\"a\"=\"$(UNDEF)\"\n",
       "t.reg:2: unresolved token $(UNDEF): UNDEF is not defined"},
      {"undefined_name_in_key", "[HKLM\\$(NOPE)]\n",
       "t.reg:1: unresolved token $(NOPE): NOPE is not defined"},
      {"undefined_name_in_continued_line", "[HKLM\\A]\n\"h\"=hex:01,\\\n$(BYTES)\n",
       "t.reg:3: unresolved token $(BYTES): BYTES is not defined"},
      {"undefined_name_inside_a_define", "#define A x$(B)\n[HKLM\\A]\n\"a\"=\"$(A)\"\n",
       "t.reg:3: unresolved token $(B): B is not defined"},
      {"dollar_paren_without_name", "[HKLM\\A]\n\"a\"=\"$()\"\n",
       "t.reg:2: expected a name and ')' after '$('"},
      {"dollar_paren_without_closing",
       "[HKLM\\A]\n\"a\"=\"$(A B)\"\n",
       "t.reg:2: expected a name and ')' after '$('",
       {"A"}},
      {"expansion_puts_together_a_new_reference",
       "#define X $$(Z)\n#define Z (X$)\n[HKLM\\$(X)]\n",
       "t.reg:3: " + kFormedReference},
      {"expansion_puts_together_a_defined_reference", "[HKLM\\A]\n\"a\"=\"$$(P)\"\n",
       "t.reg:2: " + kFormedReference, {"P=(A)", "A=x"}},
      {"define_refers_to_itself", "#define A x$(A)\n[HKLM\\$(A)]\n",
       "t.reg:2: $(A) expands to itself"},
      {"defines_refer_to_each_other", "#define A $(B)\n#define B $(A)\n[HKLM\\$(A)]\n",
       "t.reg:3: $(A) expands to itself"},
      {"expansion_breaks_the_line",
       "[HKLM\\A]\n\"a\"=$(Q)\n",
       R"(t.reg:2: expected '"' at end of string)",
       {"Q=\"x"}},
      // Conditionals.
      {"if_without_endif", "[HKLM\\A]\nIF X\nIF Y\nENDIF\n", "t.reg:2: IF without ENDIF"},
      {"innermost_open_if_reported", "IF A\n\nIF B\n", "t.reg:3: IF without ENDIF"},
      {"if_without_endif_in_branch_not_taken", "IF A\nIF B\nENDIF\n", "t.reg:1: IF without ENDIF"},
      {"endif_without_if", "[HKLM\\A]\nENDIF\n", "t.reg:2: ENDIF without IF"},
      {"endif_after_balanced_block", "IF A\nENDIF\nENDIF\n", "t.reg:3: ENDIF without IF"},
      {"else_without_if", "ELSE\n", "t.reg:1: ELSE without IF"},
      {"second_else", "IF A\nELSE\nELSE\nENDIF\n", "t.reg:3: second ELSE for the IF of line 1"},
      {"if_without_name", "IF\nENDIF\n", "t.reg:1: IF: expected a name"},
      {"if_with_only_negation", "IF !\nENDIF\n", "t.reg:1: IF: expected a name"},
      {"if_with_two_names", "IF A B\nENDIF\n", "t.reg:1: IF: expected '!', '=', '==', '!=', '||', '&&' or end of line after A"},
      // Directives and line starts.
      {"unknown_directive", "#pragma once\n",
       R"(t.reg:1: unknown directive "#pragma": expected #define, #undef, #include, #if, #elif, #else, #endif, #error or #message)"},
      {"define_without_name", "\n#define\n", "t.reg:2: #define: expected a name"},
      {"define_name_starting_with_digit", "#define 1X y\n", "t.reg:1: #define: expected a name"},
      {"define_name_with_odd_character", "#define A(x) y\n",
       "t.reg:1: #define: expected blank space after A"},
      {"include_without_quotes", "#include card.reg\n", R"(t.reg:1: #include: expected "file")"},
      {"include_unterminated", "#include \"card.reg\n",
       R"(t.reg:1: #include: expected '"' at end of file name)"},
      {"include_with_text_after", "#include \"a.reg\" b\n",
       R"(t.reg:1: #include: expected end of line after "a.reg")"},
      {"include_empty_name", "#include \"\"\n",
       "t.reg:1: #include: expected a file name between the quotes"},
      {"header_not_on_first_line", "\nREGEDIT4\n",
       R"(t.reg:2: "REGEDIT4" is allowed only as the first line)"},
      {"unknown_line", "[HKLM\\A]\nfoo=bar\n", "t.reg:2: " + kLineStart},
      {"unknown_line_starting_with_digit", "[HKLM\\A]\n1\n", "t.reg:2: " + kLineStart},
      // Encodings.
      {"nul_character", Raw("[HKLM\\A]\n\"a\"=\"x\0y\"\n"), "t.reg:2: NUL character in text"},
      {"utf16_odd_length", Raw("\xFF\xFE[\0\n\0A"),
       "t.reg:2: UTF-16 text ends in the middle of a character"},
      {"utf16_unpaired_surrogate",
       Raw("\xFF\xFE"
           "a\0\n\0\x00\xD8x\0"),
       "t.reg:2: invalid UTF-16: unpaired surrogate"},
      {"utf16_big_endian", Raw("\xFE\xFF\0["),
       "t.reg:1: UTF-16 big-endian text: expected UTF-8 or UTF-16LE with byte-order mark"},
      // Errors count in skipped sections too.
      {"error_inside_foreign_section", "[HKCU\\A]\n\"a\"=dword:xyz\n", "t.reg:2: " + kDword},
      {"ops_before_the_error_do_not_survive", "[HKLM\\A]\n\"a\"=dword:1\n\"b\"=dword:\n",
       "t.reg:3: " + kDword},
  };
  return cases;
}

class InvalidInput : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidInput, StopsWithFileLineAndWhatWasExpected) {
  const InvalidCase& c = GetParam();
  regfile::Options options;
  options.defines = c.defines;
  // The third argument is the folder that #include names are looked up in. The #include rows here
  // all fail on the directive's own syntax, so nothing has to exist there.
  const regfile::Result result = regfile::ParseText(c.text, kFile, "/nonexistent", options);
  // ASSERT rather than EXPECT, since front() on an empty vector below would be undefined. The dump
  // shows what the parser made of a text it should have refused.
  ASSERT_FALSE(result.errors.empty()) << "parsed without error:\n" << Dump(result.ops);
  // Only the first error is compared. A row says nothing about errors that may follow it.
  EXPECT_EQ(result.errors.front().Text(), c.error);
  EXPECT_TRUE(result.ops.empty()) << Dump(result.ops);
}

// The lambda puts the row's name into the test's name, as in
// Dialect/InvalidInput.StopsWithFileLineAndWhatWasExpected/key_empty_brackets. gtest wants these
// names unique and made of letters, digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Dialect, InvalidInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InvalidCase>& row) {
                           return std::string(row.param.name);
                         });


// An empty name anywhere in a long path is found, wherever its two '\' fall against the eight
// bytes the check reads at once; a path of single '\' at every spacing is no error.
TEST(KeyPathTest, EveryPlaceOfTwoSeparatorsInARowIsAnEmptyName) {
  const std::string kEmpty = R"(t.reg:1: empty name in key path ('\' twice in a row))";
  // Forty bytes hold several eight-byte blocks, so the pair lands inside a block, across the edge
  // of two, and in a shorter remainder.
  for (std::size_t length = 3; length <= 40; ++length) {
    // The bounds keep a 'k' on both sides of the pair. Length 3 has no room for that and runs no
    // round; length 4 gives the single path k\\k, and length 40 puts the pair at 1 to 37. A pair
    // at the end of a path has its own row in the table.
    for (std::size_t at = 1; at + 2 < length; ++at) {
      std::string path(length, 'k');
      path[at] = '\\';
      path[at + 1] = '\\';
      const regfile::Result result =
          regfile::ParseText("[HKLM\\" + path + "]\n", kFile, "/nonexistent", {});
      // Exactly one error is wanted, and the ASSERT also guards front() on the next line.
      ASSERT_EQ(result.errors.size(), 1u) << path;
      EXPECT_EQ(result.errors.front().Text(), kEmpty) << path;
    }
    // Starts at 2 because a spacing of 1 would set separators side by side, which is the error
    // case. A spacing of 9 shifts each separator by one place against the eight-byte blocks.
    for (std::size_t every = 2; every <= 9; ++every) {
      std::string path(length, 'k');
      // The last character stays a 'k', so no path ends in a separator. With length 9 and spacing
      // 2 they go to 2, 4 and 6, and 8 is left out. When the spacing is too wide for the length,
      // the path is one plain name, which must parse too.
      for (std::size_t at = every; at + 1 < length; at += every) path[at] = '\\';
      const regfile::Result result =
          regfile::ParseText("[HKLM\\" + path + "]\n", kFile, "/nonexistent", {});
      // gtest evaluates the streamed message only when the check fails, so front() is not reached
      // on an empty list.
      EXPECT_TRUE(result.errors.empty()) << path << ": " << result.errors.front().Text();
      // A header gives one op for the whole path, not one for each name in it.
      ASSERT_EQ(result.ops.size(), 1u) << path;
      // The op's key leaves out the root and the separator after it.
      EXPECT_EQ(result.ops.front().key, path);
    }
  }
}

}  // namespace
}  // namespace regfile_test
