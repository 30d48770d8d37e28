/*
 * Builds the exception for one bad place in the input, its text rendered from the same error it
 * carries as data.
 */
#include "sim/diagnostics/input_error.h"

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/text/text_style.h"

namespace sim {

InputError InputErrorAt(const std::string& file, std::uint64_t line, const std::string& message,
                        std::uint64_t column, const std::string& hint) {
  regfile::Error error(regfile::Location(file, static_cast<int>(line), static_cast<int>(column)),
                       message);
  error.hint = hint;
  regfile::SourceLines sources;
  std::string text = regfile::RenderDiagnostic(error, sources, TextStyle::ForStderr().Colour());
  // back() needs a non-empty string, hence the test before it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return InputError(text, {error});
}

}  // namespace sim
