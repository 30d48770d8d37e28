// Map:
//   ImageCondition  IF terms: NAME, comparison, '!', joined by || and &&
//   HashParser      #if: a small recursive-descent reader over the C preprocessor's operators
#include "sim/input/regfile/condition.h"

#include <string>
#include <string_view>

#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"

namespace regfile {
namespace {

bool IsValueEnd(char c) { return IsBlank(c) || c == '!' || c == '|' || c == '&' || c == ';'; }

// A cursor over one condition line. The reading methods skip blanks first, and a failure is placed
// where the cursor stands, so callers fail before reading on. The views handed out point into the
// line's text and hold no longer than it does.
class Reader {
 public:
  Reader(const SourceLine& line, std::size_t from) : line_(line), c_(line.text) { c_.Advance(from); }

  [[noreturn]] void FailHere(const std::string& message, std::string hint = {}) const {
    Fail(line_.At(line_.text.data() + c_.Pos()), message, std::move(hint));
  }
  std::string_view Rest() const { return c_.Rest(); }
  Location Here() const { return line_.At(line_.text.data() + c_.Pos()); }
  // Matches a bare prefix, so a longer token must be tried before a shorter one: with "=" asked
  // first, "==1" would leave "=1", where Word finds nothing.
  bool Eat(std::string_view token) {
    c_.SkipBlanks();
    if (c_.Rest().substr(0, token.size()) != token) return false;
    c_.Advance(token.size());
    return true;
  }
  bool AtEnd() {
    c_.SkipBlanks();
    const std::string_view rest = c_.Rest();
    return rest.empty() || rest[0] == ';' || rest.substr(0, 2) == "//";
  }
  std::string_view Ident() {
    c_.SkipBlanks();
    const std::string_view name = c_.PeekIdent();
    c_.Advance(name.size());
    return name;
  }
  // A value: "quoted" or the characters up to a blank or an operator.
  std::string_view Word() {
    c_.SkipBlanks();
    const std::string_view rest = c_.Rest();
    if (!rest.empty() && rest[0] == '"') {
      const std::size_t close = rest.find('"', 1);
      // The next quote ends the value, as there is no escape. An empty pair of quotes gives an
      // empty view, the same as no word at all.
      if (close == std::string_view::npos) FailHere("expected '\"' at end of value");
      c_.Advance(close + 1);
      return rest.substr(1, close - 1);
    }
    std::size_t n = 0;
    while (n < rest.size() && !IsValueEnd(rest[n]) && rest[n] != '(' && rest[n] != ')' &&
           rest[n] != '=') {
      ++n;
    }
    c_.Advance(n);
    return rest.substr(0, n);
  }
  void SkipBlanks() { c_.SkipBlanks(); }
  char Peek() {
    c_.SkipBlanks();
    return c_.Peek();
  }
  bool Peeks(std::string_view token) {
    c_.SkipBlanks();
    return c_.Rest().substr(0, token.size()) == token;
  }

 private:
  const SourceLine& line_;
  Cursor c_;
};

// False for "", "0" and "00"; true for "10" and for "no", as any character but '0' is enough.
bool Truth(std::string_view value) {
  value = TrimBlanks(value);
  if (value.empty()) return false;
  for (const char c : value) {
    if (c != '0') return true;
  }
  return false;
}

// One method for each level, the loosest first: Or, And, Compare, Unary. They pass text rather
// than bool, because a comparison needs the words themselves; joining or turning makes it "1" or
// "0".
class HashParser {
 public:
  HashParser(Reader& r, const Defines& d) : r_(r), defines_(d) {}

  std::string Or() {
    // In the loop the new operand stands before `value`, so that a settled result cannot
    // short-circuit the reading: the right side must be consumed from the line either way. And
    // does the same.
    bool value = Truth(And());
    while (r_.Eat("||")) value = Truth(And()) || value;
    return value ? "1" : "0";
  }

 private:
  std::string And() {
    std::string left = Compare();
    // Without an operator the operand's text goes up unchanged. A lone '&' gets past this test but
    // is not eaten as "&&", and is refused later as text left over.
    if (r_.Peek() != '&') return left;
    bool value = Truth(left);
    while (r_.Eat("&&")) value = Truth(Compare()) && value;
    return value ? "1" : "0";
  }
  std::string Compare() {
    const std::string left = Unary();
    const bool equal = r_.Eat("==");
    if (!equal && !r_.Eat("!=")) return left;
    const std::string right = Unary();
    // `equal` tells which operator was read and also which outcome is wanted: for "!=" it is
    // false, so differing texts give "1".
    return EqualsNoCase(left, right) == equal ? "1" : "0";
  }
  std::string Unary() {
    // A "!=" here belongs to a comparison with nothing before it. With NAME undefined, "$(NAME) !=
    // 1" arrives as "!= 1": the left side reads as "", which differs from "1", so the condition is
    // true.
    if (r_.Peek() == '!' && !r_.Peeks("!=")) {
      r_.Eat("!");
      return Truth(Unary()) ? "0" : "1";
    }
    if (r_.Eat("(")) {
      const std::string inner = Or();
      if (!r_.Eat(")")) r_.FailHere("#if: expected ')'");
      return inner;
    }
    // Tested apart from the plain words because Word drops the quotes: "abc" in quotes is text,
    // while a bare abc is looked up and becomes "0" when not defined.
    if (r_.Peek() == '"') return std::string(r_.Word());
    const std::string_view word = r_.Word();
    // A $(NAME) that is not defined leaves nothing before the comparison.
    if (word.empty() && (r_.Peeks("==") || r_.Peeks("!="))) return "";
    if (word.empty()) r_.FailHere("#if: expected a name, a number, defined, '!' or '('");
    if (word == "defined") {
      // Word stops at '(', so defined(NAME) and defined NAME both arrive here with the name still
      // to be read.
      const bool paren = r_.Eat("(");
      const std::string_view name = r_.Ident();
      if (name.empty()) r_.FailHere("#if: expected a name after defined");
      if (paren && !r_.Eat(")")) r_.FailHere("#if: expected ')' after defined(" + std::string(name));
      return defines_.Has(name) ? "1" : "0";
    }
    if (IsIdentStart(word[0])) {
      const std::string* text = defines_.Find(word);
      return text == nullptr ? "0" : std::string(TrimBlanks(*text));
    }
    return std::string(word);
  }

  Reader& r_;
  const Defines& defines_;
};

}  // namespace

// Folds the terms strictly from left to right, with no precedence: "A || B && C" is (A || B) && C,
// so a false C makes it false even when A is true. Later terms are read even when the result is
// settled, so a mistake in them still fails.
bool ImageCondition(const SourceLine& line, std::size_t from, const Defines& defines,
                    const CaseWarning& warn) {
  Reader r(line, from);
  bool result = false;
  bool joinAnd = false;
  bool first = true;
  for (;;) {
    r.SkipBlanks();
    // Kept before the name is read, so that a warning points at its start.
    const Location nameAt = r.Here();
    const std::string_view name = r.Ident();
    if (name.empty()) r.FailHere("IF: expected a name");
    const std::string* text = defines.Find(name);
    bool term = text != nullptr;
    // Must come before the single '!' below, or "NAME != 1" would be taken for a turned NAME.
    const bool notEqual = r.Eat("!=");
    if (notEqual || r.Eat("==") || r.Eat("=")) {
      const std::string_view value = r.Word();
      if (value.empty()) r.FailHere("IF: expected a value after the comparison");
      // A name that is not defined equals no value, so "!=" is true for it.
      term = text != nullptr && EqualsNoCase(TrimBlanks(*text), value);
      if (notEqual) term = !term;
    } else if (text == nullptr) {
      // Asked for a bare name alone; the term stays false whatever the warning says.
      const std::string other = defines.CaseMatch(name);
      if (!other.empty() && warn) warn(nameAt, std::string(name), other);
    }
    if (r.Eat("!")) term = !term;
    result = first ? term : (joinAnd ? result && term : result || term);
    first = false;
    if (r.Eat("||")) {
      joinAnd = false;
      continue;
    }
    if (r.Eat("&&")) {
      joinAnd = true;
      continue;
    }
    if (!r.AtEnd()) {
      r.FailHere("IF: expected '!', '=', '==', '!=', '||', '&&' or end of line after " +
                 std::string(name));
    }
    return result;
  }
}

bool HashCondition(const SourceLine& line, std::size_t from, const Defines& defines) {
  Reader r(line, from);
  if (r.AtEnd()) r.FailHere("#if: expected a condition");
  HashParser parser(r, defines);
  const bool value = Truth(parser.Or());
  if (!r.AtEnd()) {
    // "#if NAME !": the image builder's IF, which takes '!' after the name.
    const std::string_view rest = TrimBlanks(r.Rest());
    const std::string_view condition = TrimBlanks(line.text.substr(from));
    // The hint is given when a single '!' is all that is left, as in "#if NAME !", and the
    // condition is at most 120 characters, which keeps the message short.
    r.FailHere("#if: expected &&, ||, ==, != or end of line",
               rest == "!" && condition.size() <= 120 ? "did you mean IF " + std::string(condition) +
                                 "? the image builder's IF takes '!' after the name; #if takes "
                                 "!NAME"
                           : std::string());
  }
  return value;
}

}  // namespace regfile
