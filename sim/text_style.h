// Colour for the text report: only on a terminal, and never when NO_COLOR is set (to anything).
#ifndef VEXAMF_SIM_TEXT_STYLE_H
#define VEXAMF_SIM_TEXT_STYLE_H

#include <string>

namespace sim {

class TextStyle {
 public:
  explicit TextStyle(bool colour) : colour_(colour) {}
  // For standard output: a terminal, and NO_COLOR absent from the environment.
  static TextStyle ForStdout();
  // For standard error, by the same rules.
  static TextStyle ForStderr();
  bool Colour() const { return colour_; }

  std::string Heading(const std::string& text) const { return Wrap("1", text); }
  std::string Good(const std::string& text) const { return Wrap("32", text); }
  std::string Warn(const std::string& text) const { return Wrap("33", text); }
  std::string Bad(const std::string& text) const { return Wrap("31", text); }
  std::string Dim(const std::string& text) const { return Wrap("2", text); }

 private:
  std::string Wrap(const char* code, const std::string& text) const {
    return colour_ ? "\033[" + std::string(code) + "m" + text + "\033[0m" : text;
  }
  bool colour_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_STYLE_H
