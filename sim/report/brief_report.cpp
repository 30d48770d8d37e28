/*
 * Turns the findings of a run into lines of padded columns, gathered in one string. The parent,
 * the children and the skipped subkeys all go through the same formatter, so their columns agree
 * and a dash stands where a value is absent. A parent that failed and a skipped subkey also share
 * the wording of their reason.
 */
#include "sim/report/brief_report.h"

#include "sim/text/value_text.h"

namespace sim {
namespace {

constexpr std::size_t kNameColumn = 16;  // a subkey name the loader takes holds 15 characters

std::string Number(const std::optional<std::uint64_t>& value) {
  // An order of 0 prints as 0; only a missing one gives the dash.
  return value ? std::to_string(*value) : "-";
}

std::string Line(const std::string& name, const std::string& pass, const std::string& order,
                 const std::string& kind, const std::string& rest) {
  // Trailing blanks are cut off again: a library has no device name, so its line would otherwise
  // end in the padding after its kind.
  std::string out = Pad(name, kNameColumn) + " pass " + Pad(pass, 3) + " order " + Pad(order, 4) +
                    Pad(kind, 8) + rest;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "\n";
}

std::string NotStartedWords(const std::string& reason, ReasonCode code, Cause cause) {
  return std::string("not started: ") + ReasonCodeName(code) + " (" + CauseName(cause) + "): " +
         reason;
}

}  // namespace

std::string BriefReport(const RunRecord& run, const Findings& findings) {
  (void)run;
  std::string out;
  const ParentView& parent = findings.parent;
  if (parent.tried) {
    out += Line(parent.name, "-", "-", "card",
                parent.started ? parent.deviceName
                               : NotStartedWords(parent.reason, parent.code, parent.cause));
  }
  for (const Child& child : findings.loader.children) {
    out += Line(child.name, std::to_string(child.pass), Number(child.order),
                child.library ? "library" : "device", child.library ? "" : child.DeviceName());
  }
  for (const NotStarted& skipped : findings.loader.notStarted) {
    // Pass 0 is shown as a dash, like a missing order.
    out += Line(skipped.name, skipped.pass == 0 ? "-" : std::to_string(skipped.pass),
                Number(skipped.order), "-",
                NotStartedWords(skipped.reason, skipped.code, skipped.cause));
  }
  return out;
}

}  // namespace sim
