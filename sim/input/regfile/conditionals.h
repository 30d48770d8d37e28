// The nesting of one file's conditional lines: the image builder's IF / ELSE / ENDIF and the
// C-style #if / #elif / #else / #endif. Each kind closes only its own.
#ifndef VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H
#define VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace regfile {

// A line's first word that looks like a misspelt conditional keyword: the word as written and
// the keyword ("ENDIF", "#else", ...), both empty when it is none. The word stands alone or
// before a blank, is one or two letters off the keyword and is no keyword or directive itself.
struct Misspelt {
  std::string said;
  std::string meant;
};
Misspelt MisspeltConditional(std::string_view line);

class Conditionals {
 public:
  enum class Kind { If, HashIf };

  explicit Conditionals(const std::string& file) : file_(file) {}

  // True when the lines read now are taken (every enclosing branch is).
  bool Active() const { return frames_.empty() || frames_.back().active; }

  // An IF or #if at `line` whose condition is `condition` (ignored inside a branch not taken).
  void If(Kind kind, bool condition, int line);
  // #elif at `line`: `condition` is asked only when no branch before it was taken and the
  // enclosing lines are.
  void Elif(int line, const std::function<bool()>& condition);
  // ELSE / #else and ENDIF / #endif at `line`; throw a Failure when there is no open IF of that
  // kind (or it has its ELSE).
  void Else(Kind kind, int line);
  void End(Kind kind, int line);
  // A line inside an open block whose first word looks like a misspelt keyword (`meant`): the
  // innermost block keeps the first, and names it if it is never closed.
  void NearMiss(int line, const std::string& said, const std::string& meant);
  bool InBlock() const { return !frames_.empty(); }
  // At the end of the file: throws a Failure at the innermost IF still open.
  void Finish() const;

 private:
  struct Frame {
    Kind kind;
    int ifLine;
    bool parentActive;
    bool taken;  // a branch of it was taken
    bool inElse;
    bool active;
    std::string nearMiss;  // "line N \"WORD\": did you mean KEYWORD?", the first such line
  };
  Frame& Open(Kind kind, int line, const char* what);

  const std::string& file_;
  std::vector<Frame> frames_;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H
