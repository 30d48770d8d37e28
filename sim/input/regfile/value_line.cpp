// Value lines. Map:
//   Parse          name, '=', then one of the data forms
//   ReadString     "..." with \\ and \" (the only escapes)
//   ParseHexList   hex: and hex(N): byte lists, '\' continuation, blank and comment lines
//   ParseMultiSz   multi_sz: string lists, same continuation rules
//   Fail           every error; names a LOC_ token when one stands where data was expected
#include "sim/input/regfile/value_line.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"
#include "sim/input/regfile/utf16.h"

namespace regfile {
namespace {

// The image builder's localisation placeholder: an identifier starting with LOC_.
bool IsLocToken(std::string_view s) {
  if (s.substr(0, 4) != "LOC_") return false;
  for (const char ch : s) {
    if (!IsIdentChar(ch)) return false;
  }
  return true;
}

// Two hex digits as the byte they write, by their two characters read as one little-endian
// 16-bit index; kept as the byte plus one, so that the zeros the table starts with mean "no hex
// digit" and only the 484 pairs of digits are set (a compiler's budget for a constant's steps
// would not reach over all 65,536).
constexpr std::array<std::uint16_t, 65536> kHexPairs = [] {
  constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
  std::array<std::uint16_t, 65536> t{};
  for (const char hi : kDigits) {
    for (const char lo : kDigits) {
      const std::size_t at = static_cast<unsigned char>(hi) |
                             (static_cast<std::size_t>(static_cast<unsigned char>(lo)) << 8);
      t[at] = static_cast<std::uint16_t>(kHexDigits[static_cast<unsigned char>(hi)] * 16 +
                                         kHexDigits[static_cast<unsigned char>(lo)] + 1);
    }
  }
  return t;
}();

// The byte the two hex digits at `p` write, or -1.
int HexPair(const char* p) {
  return static_cast<int>(
             kHexPairs[static_cast<unsigned char>(p[0]) |
                       (static_cast<std::size_t>(static_cast<unsigned char>(p[1])) << 8)]) -
         1;
}

class ValueParser {
 public:
  ValueParser(const SourceLine& line, const ValueContext& context)
      : c_(line.text), ctx_(context), line_(&line) {}

  // After a failure: the rest of the value's '\' continuation lines, so that they are not read
  // as lines of their own.
  void SkipContinuations() {
    for (;;) {
      std::string_view text = line_->text.substr(0, CommentStart(line_->text));
      text = TrimBlanks(text);
      if (text.empty() || text.back() != '\\') return;
      line_ = ctx_.more.NextPhysical();
      if (line_ == nullptr) return;
    }
  }

  ValueLine Parse() {
    ValueLine v;
    std::vector<std::uint8_t>& out = ctx_.bytes;
    out.clear();
    if (c_.Eat('@')) {
      // the unnamed value: name stays ""
    } else {
      c_.Advance();  // the opening '"'
      v.name = ReadString("expected '\"' at end of value name", ctx_.nameScratch);
    }
    c_.SkipBlanks();
    if (!c_.Eat('=')) Fail("expected '=' after value name");
    c_.SkipBlanks();
    // The data's first character tells its form; a LOC_ token is the one form left to look for
    // when it names none of the others.
    const char first = c_.Peek();
    const char folded = static_cast<char>(first | 0x20);
    if (first == '-') {
      c_.Advance();
      v.remove = true;
      if (!c_.AtLineEnd()) Fail("expected ';' or end of line after '-'");
    } else if (first == '"') {
      c_.Advance();
      const std::size_t at = c_.Pos();
      std::string_view text = ReadString("expected '\"' at end of string", ctx_.textScratch);
      if (IsLocToken(text)) text = Localised(text, at);
      v.type = kTypeString;
      AssignUtf16LeNul(text, out);
      if (!c_.AtLineEnd()) Fail("expected ';' or end of line after string");
    } else if (folded == 'd' && c_.EatNoCase("dword:")) {
      std::uint32_t number = 0;
      c_.SkipBlanks();  // as desktop tools read it
      if (c_.Rest().size() > 1 && c_.Rest()[0] == '0' && (c_.Rest()[1] | 0x20) == 'x') {
        Fail("dword: expected 1 to 8 hex digits",
             "drop the \"0x\": dword: takes the hex digits alone");
      }
      if (!c_.Rest().empty() && c_.Rest()[0] == '-') NegativeDword();
      if (!c_.HexNumber(8, number)) FailAtData("dword: expected 1 to 8 hex digits");
      if (!c_.AtLineEnd()) Fail("dword: expected 1 to 8 hex digits");
      v.type = kTypeNumber;
      out = {static_cast<std::uint8_t>(number & 0xFFu),
             static_cast<std::uint8_t>((number >> 8) & 0xFFu),
             static_cast<std::uint8_t>((number >> 16) & 0xFFu),
             static_cast<std::uint8_t>(number >> 24)};
    } else if (folded == 'h' && c_.EatNoCase("hex:")) {
      v.type = kTypeBinary;
      ParseHexList(v);
    } else if (folded == 'h' && c_.EatNoCase("hex(")) {
      if (!c_.HexNumber(8, v.type) || !c_.Eat(')')) {
        Fail("hex(N): expected 1 to 8 hex digits and ')'");
      }
      if (!c_.Eat(':')) Fail("expected ':' after hex(N)");
      ParseHexList(v);
    } else if (folded == 'm' && c_.EatNoCase("multi_sz:")) {
      v.type = kTypeMultiString;
      ParseMultiSz();
    } else if (IsLocToken(c_.PeekIdent())) {
      const std::string_view text = Localised(c_.PeekIdent(), c_.Pos());
      c_.Advance(c_.PeekIdent().size());
      v.type = kTypeString;
      AssignUtf16LeNul(text, out);
      if (!c_.AtLineEnd()) Fail("expected ';' or end of line after " + std::string(text));
    } else {
      Fail("expected '\"', '-', dword:, hex:, hex(N): or multi_sz: after '='",
           UnquotedTextHint(v.name));
    }
    if (!v.remove) v.data = &out;
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& message, std::string hint = {}) const {
    FailAt(c_.Pos(), message, std::move(hint));
  }
  // At byte `pos` of the line the cursor is on.
  [[noreturn]] void FailAt(std::size_t pos, const std::string& message, std::string hint) const {
    regfile::Fail(line_->At(line_->text.data() + pos), message, std::move(hint));
  }

  // A LOC_ token at byte `pos` of the line standing for a string: the locale's text, or the
  // token itself, with a warning.
  std::string_view Localised(std::string_view token, std::size_t pos) const {
    if (const std::string* text = ctx_.more.LocString(token)) return *text;
    ctx_.more.Warn(line_->At(line_->text.data() + pos), sim::warning::kUnresolvedLoc,
                   std::string(token) + " has no string (" + ctx_.more.LocSource() +
                       "): the value keeps the token's text");
    return token;
  }

  static constexpr std::size_t kHintText = 120;  // the most of a line's text a hint repeats

  // "dword:-1": a dword is unsigned; the number it meant, as two's complement.
  [[noreturn]] void NegativeDword() const {
    const std::string_view rest = c_.Rest();
    std::size_t digits = 1;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    std::string hint = "dword: takes unsigned hex digits";
    if (digits > 1 && digits <= 11) {
      const long long magnitude = std::stoll(std::string(rest.substr(1, digits - 1)));
      if (magnitude <= 0x80000000LL) {
        char fixed[16];
        std::snprintf(fixed, sizeof fixed, "%08x",
                      static_cast<unsigned>(-static_cast<std::uint32_t>(magnitude)));
        hint = "dword: takes unsigned hex digits: " + std::string(rest.substr(0, digits)) +
               " as 32 bits is dword:" + fixed;
      }
    }
    Fail("dword: expected 1 to 8 hex digits", hint);
  }

  // Text standing unquoted after '=' ("Dll"=vexaser.dll): the string it most likely is.
  std::string UnquotedTextHint(std::string_view name) const {
    std::string_view text = c_.Rest().substr(0, CommentStart(c_.Rest()));
    text = TrimBlanks(text);
    // A hint is a line to read: none for a line too long to be one.
    if (text.empty() || text.find('"') != std::string_view::npos || text.back() == '\\' ||
        name.size() + text.size() > kHintText) {
      return "";
    }
    const std::string shownName = name.empty() ? std::string("@") : "\"" + std::string(name) + "\"";
    if (text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos) {
      char fixed[16];
      std::snprintf(fixed, sizeof fixed, "%08lx", std::stoul(std::string(text)));
      return "a number is written in hex after dword: " + shownName + "=dword:" + fixed;
    }
    std::string quoted;
    for (const char c : text) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "a string is quoted: " + shownName + "=\"" + quoted + "\"";
  }

  // Where data was expected: a LOC_ token standing there is named instead.
  [[noreturn]] void FailAtData(const std::string& message) const {
    const std::string_view ident = c_.PeekIdent();
    if (IsLocToken(ident)) Fail("unresolved token " + std::string(ident));
    Fail(message);
  }

  // After the opening '"': reads up to the closing '"'. Without escapes the result is a view
  // of the line; with them, the unescaped text is built in `scratch`, a run at a time.
  std::string_view ReadString(const char* unterminated, std::string& scratch) {
    const std::string_view rest = c_.Rest();
    const std::size_t start = c_.Pos();
    const char* const end = rest.data() + rest.size();
    const auto moveTo = [&](const char* p) {
      c_.Advance(start + static_cast<std::size_t>(p - rest.data()) - c_.Pos());
    };
    const char* at = FindEither(rest.data(), end, '"', '\\');
    if (at != end && *at == '"') {
      moveTo(at + 1);
      return rest.substr(0, static_cast<std::size_t>(at - rest.data()));
    }
    scratch.assign(rest.data(), at);
    for (;;) {
      if (at == end) {
        moveTo(end);
        Fail(unterminated);
      }
      moveTo(at + 1);  // behind the '"' or the '\\'
      if (*at == '"') return scratch;
      ++at;
      if (at == end) Fail(unterminated);
      const char escaped = *at;
      if (escaped != '\\' && escaped != '"') {
        // Quote the whole (possibly multi-byte) character after the backslash.
        const std::string_view after = c_.Rest();
        std::size_t n = 1;
        while (n < after.size() && (static_cast<unsigned char>(after[n]) & 0xC0) == 0x80) ++n;
        // The caret goes under the '\\'.
        FailAt(c_.Pos() - 1,
               "unknown escape '\\" + std::string(after.substr(0, n)) +
                   "' in string: expected \\\\ or \\\"",
               "write \\\\ for each '\\' of a path (\"Drivers\\\\Active\")");
      }
      scratch.push_back(escaped);
      const char* const run = at + 1;
      at = FindEither(run, end, '"', '\\');
      scratch.append(run, at);
    }
  }

  // After a '\': the rest of the line may only be a comment; then moves to the next line that
  // is neither blank nor a comment. False at the end of the file.
  bool ContinueOnNextLine() {
    if (!c_.AtLineEnd()) Fail("expected end of line after '\\'");
    for (;;) {
      // At the very end of the file the value ends, with what came before, as desktop tools
      // read it.
      const SourceLine* next = ctx_.more.NextPhysical();
      if (next == nullptr) return false;
      line_ = next;
      c_.Reset(line_->text);
      if (!c_.AtLineEnd()) return true;
    }
  }

  void ParseHexList(ValueLine& v) {
    // Bytes kept as written go straight into the value; those to be widened are read first.
    const bool widen = ctx_.ansi && (v.type == kTypeExpandString || v.type == kTypeMultiString);
    std::vector<std::uint8_t>& bytes = widen ? ctx_.scratch : ctx_.bytes;
    bytes.clear();
    for (;;) {
      // Most of a list is "xx," after "xx,": take those without the general steps below, into
      // room for as many as the line could hold.
      const std::string_view run = c_.Rest();
      if (run.size() >= 3) {
        // Room for the last byte too, which has no comma after it: a list on one line is then
        // allocated once, at its size.
        const std::size_t had = bytes.size();
        bytes.resize(had + run.size() / 3 + 1);
        std::uint8_t* const out = bytes.data() + had;
        const char* p = run.data();
        const char* const end = run.data() + run.size();
        const char* const last = end - 2;  // where the last "xx," can start
        std::size_t n = 0;
        int byte = 0;
        while (p < last && p[2] == ',' && (byte = HexPair(p)) >= 0) {
          out[n++] = static_cast<std::uint8_t>(byte);
          p += 3;
        }
        // The list's last byte, with nothing after it on the line (most lists end so).
        const bool ended = p == last && (byte = HexPair(p)) >= 0;
        if (ended) {
          out[n++] = static_cast<std::uint8_t>(byte);
          p += 2;
        }
        bytes.resize(had + n);
        c_.Advance(static_cast<std::size_t>(p - run.data()));
        if (ended) break;
      }
      // Here a byte may start, or the list may end (empty, or after a trailing comma).
      if (c_.AtLineEnd()) break;
      if (c_.Eat('\\')) {
        if (!ContinueOnNextLine()) break;
        continue;
      }
      const std::string_view rest = c_.Rest();
      const int hi = HexDigit(rest[0]);
      const int lo = rest.size() > 1 ? HexDigit(rest[1]) : -1;
      if (hi < 0) FailAtData("hex: expected two hex digits");
      // A byte of one digit ("1,0,0,0"), as the image tools read it.
      bytes.push_back(static_cast<std::uint8_t>(lo < 0 ? hi : hi * 16 + lo));
      c_.Advance(lo < 0 ? 1 : 2);
      c_.SkipBlanks();
      if (c_.Eat(',')) {
        c_.SkipBlanks();
        continue;
      }
      if (c_.AtLineEnd()) break;
      if (c_.Peek() == '\\') Fail("hex: expected ',' before '\\'");
      Fail("hex: expected ',' between bytes");
    }
    if (!widen) return;
    // Desktop tools store ANSI text with its terminating NUL, adding it where the bytes lack it.
    if (!bytes.empty() && bytes.back() != 0) bytes.push_back(0);
    ctx_.bytes = WidenAnsi(bytes);
  }

  // After a trailing comma with no '\': the list goes on when the next line that is neither
  // blank nor a comment holds strings of it ("text" followed by ',' or the end of the line), as
  // the image tools read it; any other line is left to be read as a line of its own.
  bool ContinuesOnNextLine() {
    const std::size_t mark = ctx_.more.MarkPhysical();
    for (;;) {
      const SourceLine* next = ctx_.more.NextPhysical();
      if (next == nullptr) break;
      Cursor look(next->text);
      if (look.AtLineEnd()) continue;
      if (!look.Eat('"')) break;
      const std::size_t close = look.Rest().find('"');
      if (close == std::string_view::npos) break;
      look.Advance(close + 1);
      if (!look.AtLineEnd() && look.Peek() != ',') break;
      line_ = next;
      c_.Reset(line_->text);
      return true;
    }
    ctx_.more.RestorePhysical(mark);
    return false;
  }

  void ParseMultiSz() {
    std::vector<std::uint8_t>& out = ctx_.bytes;
    bool afterComma = false;
    std::size_t strings = 0;
    std::size_t emptyStrings = 0;
    Location firstEmpty;
    for (;;) {
      if (c_.AtLineEnd()) {
        if (afterComma && ContinuesOnNextLine()) {
          afterComma = false;
          continue;
        }
        break;
      }
      afterComma = false;
      if (c_.Eat('\\')) {
        if (!ContinueOnNextLine()) break;
        continue;
      }
      std::string_view text;
      const std::size_t start = c_.Pos();
      if (IsLocToken(c_.PeekIdent())) {
        const std::string_view token = c_.PeekIdent();
        text = Localised(token, c_.Pos());
        c_.Advance(token.size());
      } else {
        if (!c_.Eat('"')) FailAtData("multi_sz: expected '\"'");
        const std::size_t at = c_.Pos();
        text = ReadString("expected '\"' at end of string", ctx_.textScratch);
        if (IsLocToken(text)) text = Localised(text, at);
      }
      ++strings;
      if (text.empty() && emptyStrings++ == 0) firstEmpty = line_->At(line_->text.data() + start);
      AppendUtf16Le(text, out);
      AppendUtf16Nul(out);
      c_.SkipBlanks();
      if (c_.Eat(',')) {
        afterComma = true;
        continue;
      }
      if (c_.AtLineEnd()) break;
      if (c_.Peek() == '\\') Fail("multi_sz: expected ',' before '\\'");
      Fail("multi_sz: expected ',' between strings");
    }
    // multi_sz:"" alone is the usual way to write an empty list. One warning for the value,
    // at the first empty string: the list ends there, whatever follows.
    if (emptyStrings == 1 && strings > 1) {
      ctx_.more.Warn(firstEmpty, sim::warning::kEmptyStringInList,
                     "empty string in multi_sz: readers stop the list there");
    } else if (emptyStrings > 1) {
      ctx_.more.Warn(
          firstEmpty, sim::warning::kEmptyStringInList,
          std::to_string(emptyStrings) +
              " empty strings in multi_sz: readers stop the list at this one, the first");
    }
    AppendUtf16Nul(out);  // the list's terminator
  }

  Cursor c_;
  const ValueContext& ctx_;
  const SourceLine* line_;  // the physical line the cursor is on
};

}  // namespace

ValueLine ParseValueLine(const SourceLine& line, const ValueContext& context) {
  ValueParser parser(line, context);
  try {
    return parser.Parse();
  } catch (const Failure&) {
    parser.SkipContinuations();
    throw;
  }
}

}  // namespace regfile
