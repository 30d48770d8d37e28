/*
 * Keeps the open IF and #if blocks of a file on a stack and works out which of their branches are
 * active. If pushes a frame, Elif and Else change the top one and End pops it; Finish, called
 * after the last line, fails when one is still open. The two kinds may nest in each other, but a
 * block must be continued and closed by lines of its own kind.
 */
#include "sim/input/regfile/conditionals.h"

#include <string>
#include <vector>

#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"
#include "sim/text/suggest.h"

namespace regfile {
namespace {

const char* Opener(Conditionals::Kind kind) {
  return kind == Conditionals::Kind::If ? "IF" : "#if";
}

}  // namespace

Misspelt MisspeltConditional(std::string_view line) {
  const bool hash = !line.empty() && line[0] == '#';
  Cursor c(line);
  if (hash) {
    c.Advance();
    c.SkipBlanks();
  }
  const std::string word(c.PeekIdent());
  c.Advance(word.size());
  // The word must stand alone, followed by a blank or the end of the line, to pass for a keyword.
  if (word.empty() || !(c.AtEnd() || IsBlank(c.Peek()))) return {};
  static const std::vector<std::string> kImage = {"IF", "ELSE", "ENDIF"};
  static const std::vector<std::string> kHash = {"if",   "ifdef", "ifndef", "elif",
                                                 "else", "endif"};
  static const std::vector<std::string> kOther = {"define", "undef", "include", "error",
                                                  "message"};
  const std::vector<std::string>& keywords = hash ? kHash : kImage;
  // A real keyword in any letter case is no misspelling. The words of kOther are ruled out here
  // too, but never offered as what was meant.
  for (const auto* known : {&keywords, &kOther}) {
    for (const std::string& k : *known) {
      if (EqualsNoCase(word, k)) return {};
    }
  }
  const std::string meant = sim::Closest(word, keywords);
  if (meant.empty()) return {};
  return {std::string(line.substr(0, c.Pos())), (hash ? "#" : "") + meant};
}

// The frame is pushed even inside an inactive block, so that the closing line finds its own
// opener. Active must be asked before the push, while the top is still the parent.
void Conditionals::If(Kind kind, bool condition, int line) {
  const bool parent = Active();
  const bool active = parent && condition;
  frames_.push_back(Frame{kind, line, parent, active, false, active, {}});
}

// The reference points into frames_ and holds until the next push or pop.
Conditionals::Frame& Conditionals::Open(Kind kind, int line, const char* what) {
  if (frames_.empty()) Fail(file_, line, std::string(what) + " without " + Opener(kind));
  Frame& f = frames_.back();
  if (f.kind != kind) {
    Fail(file_, line,
         std::string(what) + " inside the " + Opener(f.kind) + " of line " +
             std::to_string(f.ifLine) + ": expected " +
             (f.kind == Kind::If ? "ELSE or ENDIF" : "#elif, #else or #endif"));
  }
  return f;
}

void Conditionals::Elif(int line, const std::function<bool()>& condition) {
  Frame& f = Open(Kind::HashIf, line, "#elif");
  if (f.inElse) Fail(file_, line, "#elif after the #else of the #if of line " + std::to_string(f.ifLine));
  // The condition is evaluated only when this branch could be taken: after a true #if, an #elif
  // that would not even read raises no failure.
  f.active = f.parentActive && !f.taken && condition();
  f.taken = f.taken || f.active;
}

void Conditionals::Else(Kind kind, int line) {
  Frame& f = Open(kind, line, kind == Kind::If ? "ELSE" : "#else");
  if (f.inElse) {
    Fail(file_, line,
         std::string("second ") + (kind == Kind::If ? "ELSE" : "#else") + " for the " +
             Opener(kind) + " of line " + std::to_string(f.ifLine));
  }
  f.inElse = true;
  f.active = f.parentActive && !f.taken;
  f.taken = true;
}

void Conditionals::End(Kind kind, int line) {
  Open(kind, line, kind == Kind::If ? "ENDIF" : "#endif");
  frames_.pop_back();
}

void Conditionals::NearMiss(int line, const std::string& said, const std::string& meant) {
  // The first suspect line in the innermost open block is kept; End drops it along with the frame.
  if (frames_.empty() || !frames_.back().nearMiss.empty()) return;
  frames_.back().nearMiss =
      "line " + std::to_string(line) + " \"" + said + "\": did you mean " + meant + "?";
}

void Conditionals::Finish() const {
  if (!frames_.empty()) {
    // Reports the innermost open block at its opening line, with the suspect line, if there was
    // one, as the hint.
    const Frame& f = frames_.back();
    Fail(Location{file_, f.ifLine},
         std::string(Opener(f.kind)) + " without " + (f.kind == Kind::If ? "ENDIF" : "#endif"),
         f.nearMiss);
  }
}

}  // namespace regfile
