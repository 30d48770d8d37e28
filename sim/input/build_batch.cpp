// Map: Expand (%NAME%), Condition (the if forms), Statement (set, if, a block), RunBuildBatch
// (the lines, with the blocks of parentheses they open).
#include "sim/input/build_batch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/scan.h"

namespace sim {
namespace {

using regfile::EqualsNoCase;
using regfile::IsBlank;

std::string_view Trim(std::string_view s) { return regfile::TrimBlanks(s); }

// A remark: "rem ...", "@rem ..." or ":: ...".
bool StartsRem(std::string_view line) {
  if (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
  if (line.substr(0, 2) == "::") return true;
  // The word must end after "rem", so a line starting with "remove" is not a remark, while "::"
  // needs no blank after it.
  return line.size() >= 3 && EqualsNoCase(line.substr(0, 3), "rem") &&
         (line.size() == 3 || IsBlank(line[3]));
}

// Interprets a batch file line by line, acting on "if" and "set" and keeping a stack of open
// blocks. A command takes effect only while all open blocks are taken. Variables are changed in
// the caller's list, so later lines see what earlier ones set.
class Batch {
 public:
  explicit Batch(Variables& v) : vars_(v) {}

  // One logical line; `depth` counts the blocks of parentheses it leaves open.
  void Line(std::string_view line) {
    line = Trim(line);
    if (line.empty()) return;
    if (line[0] == '@') line = Trim(line.substr(1));
    // Closing is handled before the Active check, or a block not taken could never end.
    if (line == ")") {
      Close();
      return;
    }
    if (StartsWord(line, ") else")) {
      // ") else (": the block taken turns.
      Close();
      // Close must run first, because it records whether the block just ended was taken. Inside an
      // outer block not taken this may push true, but Active stays false because of the outer
      // entry.
      Open(!lastBlockTaken_);
      return;
    }
    if (!Active()) {
      // Count the blocks inside a block not taken, to find its end.
      if (!line.empty() && line.back() == '(') Open(false);
      return;
    }
    Statement(line);
  }

 private:
  // With no block open the test is true, so top-level lines run.
  bool Active() const { return std::all_of(blocks_.begin(), blocks_.end(), [](bool b) { return b; }); }
  void Open(bool taken) { blocks_.push_back(taken); }
  void Close() {
    // A stray ")" is ignored and leaves the last recorded result alone.
    if (blocks_.empty()) return;
    lastBlockTaken_ = blocks_.back();
    blocks_.pop_back();
  }

  static bool StartsWord(std::string_view line, std::string_view word) {
    // The word must end here, so "settle" is not "set", while "if(" and a quote directly after
    // "set" are accepted.
    return line.size() >= word.size() && EqualsNoCase(line.substr(0, word.size()), word) &&
           (line.size() == word.size() || IsBlank(line[word.size()]) || line[word.size()] == '(' ||
            line[word.size()] == '"');
  }

  const std::string* Find(std::string_view name) const {
    for (const auto& [n, v] : vars_) {
      if (EqualsNoCase(n, name)) return &v;
    }
    return nullptr;
  }

  void Set(std::string_view name, std::string value) {
    for (auto it = vars_.begin(); it != vars_.end(); ++it) {
      if (!EqualsNoCase(it->first, name)) continue;
      // An empty value removes the variable, so "if defined" is false afterwards. Otherwise the
      // entry keeps its place and its first spelling. The return below matters, since erasing
      // invalidates the iterator.
      if (value.empty()) {
        vars_.erase(it);
      } else {
        it->second = std::move(value);
      }
      return;
    }
    if (!value.empty()) vars_.emplace_back(std::string(name), std::move(value));
  }

  // Makes one pass, so percent signs inside a value are not expanded again. With A=b, "%A%\x"
  // becomes "b\x"; an unknown name becomes nothing, and a "%" without a partner stays, as in
  // "50%".
  std::string Expand(std::string_view text) const {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t open = text.find('%', i);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find('%', open + 1);
      if (close == std::string_view::npos) break;
      out.append(text.substr(i, open - i));
      const std::string_view name = text.substr(open + 1, close - open - 1);
      if (const std::string* value = Find(name)) out += *value;
      i = close + 1;
    }
    out.append(text.substr(i));
    return out;
  }

  // After "if": the condition, leaving `rest` at the command it guards.
  bool Condition(std::string_view& rest) const {
    rest = Trim(rest);
    // The switch is only skipped, because comparisons ignore case with or without it.
    if (StartsWord(rest, "/i")) rest = Trim(rest.substr(2));
    bool negate = false;
    if (StartsWord(rest, "not")) {
      negate = true;
      rest = Trim(rest.substr(3));
    }
    // Takes the next operand off the front of the remaining text. A quoted one may hold blanks and
    // keeps its quotes, so a comparison matches only if both sides are quoted alike. An unquoted
    // one stops at "==" as well as at a blank, which splits "a==b".
    const auto word = [&rest]() {
      rest = Trim(rest);
      std::size_t n = 0;
      if (!rest.empty() && rest[0] == '"') {
        const std::size_t close = rest.find('"', 1);
        n = close == std::string_view::npos ? rest.size() : close + 1;
      } else {
        while (n < rest.size() && !IsBlank(rest[n]) && rest.substr(n, 2) != "==") ++n;
      }
      const std::string_view w = rest.substr(0, n);
      rest = rest.substr(n);
      return w;
    };
    bool value = false;
    if (StartsWord(rest, "defined")) {
      rest = rest.substr(7);
      value = Find(Trim(word())) != nullptr;
    } else if (StartsWord(rest, "exist")) {
      rest = rest.substr(5);
      std::error_code ec;
      std::string path = Expand(word());
      // Backslashes become slashes so the path also works on hosts that separate directories that
      // way. The error code argument makes a failed check count as false instead of throwing.
      std::replace(path.begin(), path.end(), '\\', '/');
      value = std::filesystem::exists(path, ec);
    } else {
      const std::string left = Expand(word());
      rest = Trim(rest);
      if (rest.substr(0, 2) != "==") return false;
      rest = rest.substr(2);
      const std::string right = Expand(word());
      value = EqualsNoCase(Trim(left), Trim(right));
    }
    // Flips the result only after "not": true with "not" gives false, and false gives true.
    return value != negate;
  }

  void Statement(std::string_view line) {
    if (StartsWord(line, "if")) {
      std::string_view rest = line.substr(2);
      const bool taken = Condition(rest);
      rest = Trim(rest);
      if (!rest.empty() && rest[0] == '(') {
        std::string_view inner = Trim(rest.substr(1));
        // "if ... (set X=1)" on one line, or a block that goes on below.
        if (!inner.empty() && inner.back() == ')') {
          if (taken) Statement(Trim(inner.substr(0, inner.size() - 1)));
          return;
        }
        // The block is opened even when not taken, so that its closing parenthesis ends this block
        // and not an outer one.
        Open(taken);
        if (!inner.empty() && taken) Statement(inner);
        return;
      }
      if (taken) Statement(rest);
      return;
    }
    // Commands other than "if" and "set" are passed over without effect.
    if (!StartsWord(line, "set")) return;
    std::string_view rest = Trim(line.substr(3));
    // Arithmetic and prompted forms are not evaluated; the variable keeps its earlier value.
    if (StartsWord(rest, "/a") || StartsWord(rest, "/p")) return;
    if (!rest.empty() && rest[0] == '"') {
      // Takes the text up to the last quote, so anything after it is dropped. A position of 0
      // means the opening quote is the only one, and then just that quote is removed.
      const std::size_t close = rest.rfind('"');
      rest = close == 0 ? rest.substr(1) : rest.substr(1, close - 1);
    }
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos || equals == 0) return;
    const std::string_view name = Trim(rest.substr(0, equals));
    // Expansion happens before trailing blanks are cut, so blanks brought in by a variable go too.
    // Leading blanks stay: "A= b" stores " b".
    std::string value = Expand(rest.substr(equals + 1));
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    Set(name, std::move(value));
  }

  Variables& vars_;
  std::vector<bool> blocks_;  // the blocks open now: taken or not
  bool lastBlockTaken_ = false;
};

}  // namespace

void RunBuildBatch(std::string_view text, Variables& variables) {
  // Each call starts with no block open; only the variables carry over from one text to the next.
  Batch batch(variables);
  regfile::LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view trimmed = Trim(line);
    // Remarks are dropped before block counting, so a remark ending in "(" cannot open a block.
    if (StartsRem(trimmed)) continue;
    batch.Line(trimmed);
  }
}

}  // namespace sim
