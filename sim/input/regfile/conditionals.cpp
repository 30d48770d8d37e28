#include "sim/input/regfile/conditionals.h"

#include <string>

#include "sim/input/regfile/failure.h"

namespace regfile {

void Conditionals::If(bool condition, int line) {
  const bool parent = Active();
  frames_.push_back(Frame{line, parent, condition, false, parent && condition});
}

void Conditionals::Else(int line) {
  if (frames_.empty()) Fail(file_, line, "ELSE without IF");
  Frame& f = frames_.back();
  if (f.inElse) {
    Fail(file_, line, "second ELSE for the IF of line " + std::to_string(f.ifLine));
  }
  f.inElse = true;
  f.active = f.parentActive && !f.condition;
}

void Conditionals::EndIf(int line) {
  if (frames_.empty()) Fail(file_, line, "ENDIF without IF");
  frames_.pop_back();
}

void Conditionals::Finish() const {
  if (!frames_.empty()) Fail(file_, frames_.back().ifLine, "IF without ENDIF");
}

}  // namespace regfile
