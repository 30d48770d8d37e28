#include "sim/input/regfile/conditionals.h"

#include <string>

#include "sim/input/regfile/failure.h"

namespace regfile {
namespace {

const char* Opener(Conditionals::Kind kind) {
  return kind == Conditionals::Kind::If ? "IF" : "#if";
}

}  // namespace

void Conditionals::If(Kind kind, bool condition, int line) {
  const bool parent = Active();
  const bool active = parent && condition;
  frames_.push_back(Frame{kind, line, parent, active, false, active});
}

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

void Conditionals::Finish() const {
  if (!frames_.empty()) {
    const Frame& f = frames_.back();
    Fail(file_, f.ifLine,
         std::string(Opener(f.kind)) + " without " + (f.kind == Kind::If ? "ENDIF" : "#endif"));
  }
}

}  // namespace regfile
