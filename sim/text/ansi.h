// Terminal colour: text between an SGR sequence ("1;31": bold red) and the reset, or the text as it
// is when colour is off. Header-only, for the registry file reader's diagnostics too.
#ifndef VEXAMF_SIM_TEXT_ANSI_H
#define VEXAMF_SIM_TEXT_ANSI_H

#include <string>
#include <string_view>

namespace sim {

inline std::string Coloured(bool colour, std::string_view code, const std::string& text) {
  return colour ? "\033[" + std::string(code) + "m" + text + "\033[0m" : text;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_ANSI_H
