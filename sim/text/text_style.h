// Colour for the text report: only on a terminal, and never when NO_COLOR is set (to anything).
// Wrapping likewise: to the terminal's width on a terminal, not at all into a pipe or a file,
// where a script reads one logical line a line.
#ifndef VEXAMF_SIM_TEXT_TEXT_STYLE_H
#define VEXAMF_SIM_TEXT_TEXT_STYLE_H

#include <cstddef>
#include <string>

#include "sim/text/ansi.h"

namespace sim {

class TextStyle {
 public:
  explicit TextStyle(bool colour, std::size_t width = 80) : colour_(colour), width_(width) {}
  // For standard output: a terminal, and NO_COLOR absent from the environment.
  static TextStyle ForStdout();
  // For standard error, by the same rules.
  static TextStyle ForStderr();
  bool Colour() const { return colour_; }
  // Long values whole (--full-values) rather than cut to their first bytes, size and digest.
  TextStyle WithFullValues(bool full) const {
    TextStyle out = *this;
    out.fullValues_ = full;
    return out;
  }
  bool FullValues() const { return fullValues_; }
  std::size_t Width() const { return width_; }  // columns to wrap at; 0: no wrapping

  std::string Heading(const std::string& text) const { return Wrap("1", text); }
  std::string Good(const std::string& text) const { return Wrap("32", text); }
  std::string Warn(const std::string& text) const { return Wrap("33", text); }
  std::string Bad(const std::string& text) const { return Wrap("31", text); }
  std::string Dim(const std::string& text) const { return Wrap("2", text); }

 private:
  std::string Wrap(const char* code, const std::string& text) const {
    return Coloured(colour_, code, text);
  }
  bool colour_;
  std::size_t width_;
  bool fullValues_ = false;
};

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_TEXT_STYLE_H
