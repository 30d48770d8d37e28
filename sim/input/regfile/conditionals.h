// IF NAME [!] / ELSE / ENDIF nesting of one file.
#ifndef VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H
#define VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H

#include <string>
#include <vector>

namespace regfile {

class Conditionals {
 public:
  explicit Conditionals(const std::string& file) : file_(file) {}

  // True when the lines read now are taken (every enclosing branch is).
  bool Active() const { return frames_.empty() || frames_.back().active; }

  // An IF at `line` whose condition is `condition` (ignored inside a branch not taken).
  void If(bool condition, int line);
  // ELSE and ENDIF at `line`; throw a Failure when there is no open IF (or it has its ELSE).
  void Else(int line);
  void EndIf(int line);
  // At the end of the file: throws a Failure at the innermost IF still open.
  void Finish() const;

 private:
  struct Frame {
    int ifLine;
    bool parentActive;
    bool condition;
    bool inElse;
    bool active;
  };
  const std::string& file_;
  std::vector<Frame> frames_;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_CONDITIONALS_H
