/*
 * Appends a warning on a repeated knob to the caller's list, and words a warning as text.
 */
#include "sim/diagnostics/knob_warnings.h"

#include "sim/text/printable.h"

namespace sim {

void NoteRepeat(std::vector<KnobWarning>& out, const std::string& knob, const std::string& key,
                const std::string& before, const std::string& after) {
  // The texts are compared exactly: "1" and then "01" still warns.
  if (before == after) return;
  out.push_back({knob, key, "given as " + before + ", then as " + after + "; the last counts"});
}

std::string KnobWarningText(const KnobWarning& warning) {
  return Printable("warning: " + warning.knob + " " + warning.value + ": " + warning.text);
}

}  // namespace sim
