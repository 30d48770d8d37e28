// Map: the outcome of a group in words (result, children, probe), the failure points of a group
// as ranges per operation, the runs that left something behind; then the JSON report.
#include "sim/report/sweep_report.h"

#include <cstdio>
#include <map>

#include "sim/findings/call_log_view.h"
#include "sim/report/json_report.h"
#include "sim/report/json_values.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

// Any mode other than Enum counts as Init here, so the wording has only two shapes. The text
// "null" in returned is what marks a call that gave nothing back, and the slot count is then left
// out.
std::string Returned(const SweepResult& sweep, const SweepOutcome& outcome) {
  const std::string fn = sweep.mode != Mode::Enum ? "Init" : "Enum";
  if (outcome.returned == "null") return fn + " returned null";
  return fn + " returned " + (sweep.mode != Mode::Enum ? "a device context" : "a list") + " with " +
         Plural(outcome.slots, "slot", "slots");
}

// Three shapes come out, and the order of the tests matters: a library returns before params is
// looked at. A device with no params object reads "device, no parameters", while one with an empty
// list reads just "device", so the two cases stay distinguishable.
std::string ChildText(const OutcomeChild& child) {
  std::string text = Pad(child.name, 16);
  if (child.library) return text + "library " + child.module + ", entry " + child.entry;
  if (!child.params) return text + "device, no parameters";
  text += "device";
  // The first parameter follows ": " and the later ones ", ". Because the separator is added only
  // inside the loop, an empty list leaves no dangling colon.
  const char* separator = ": ";
  for (const OutcomeParam& param : *child.params) {
    // A non-empty sha256 means the value is told by size and digest; otherwise its data is written
    // out.
    text += separator + param.name + " " +
            (param.sha256.empty() ? DataText(param.type, param.data)
                                  : std::to_string(param.size) + " bytes, sha256 " + param.sha256);
    separator = ", ";
  }
  return text;
}

std::string ProbeText(const std::optional<ProbeOutcome>& probe) {
  if (!probe) return "not run";
  const std::string socket = probe->socket.empty() ? "not found" : SpacedPairs(probe->socket);
  std::string text = "socket " + socket + "; Card Services " + probe->cardServices + "; client " +
                     probe->client;
  if (probe->registers.empty()) return text + "; no register read";
  text += "; registers";
  for (const OutcomeRegister& read : probe->registers) {
    // The mask keeps the text at four characters and a terminator, which fits the eight bytes: a
    // value of 0x1ff would print as 0xff. The JSON report writes the value unmasked.
    char value[8];
    std::snprintf(value, sizeof value, "0x%02x", static_cast<unsigned>(read.value) & 0xffu);
    text += " " + std::string(value) + (read.ok ? "" : " (failed)");
  }
  return text;
}

// Mirrors the distinctions of ChildText for scripts: a library has module and entry but no params,
// a device without parameters has params null, and a device with an empty list has an empty array.
Json OutcomeJson(const SweepOutcome& outcome) {
  Json children = Json::array();
  for (const OutcomeChild& child : outcome.children) {
    Json entry = {{"name", child.name}, {"kind", child.library ? "library" : "device"}};
    if (child.library) {
      entry["module"] = child.module;
      entry["entry"] = child.entry;
    } else if (!child.params) {
      entry["params"] = nullptr;
    } else {
      Json params = Json::array();
      for (const OutcomeParam& param : *child.params) {
        // An entry has either size and sha256 or data and value, never both pairs, so a reader
        // must check which keys are present.
        if (!param.sha256.empty()) {
          params.push_back({{"name", param.name},
                            {"type", param.type},
                            {"size", param.size},
                            {"sha256", param.sha256}});
          continue;
        }
        params.push_back({{"name", param.name},
                          {"type", param.type},
                          {"data", Hex(param.data)},
                          {"value", DecodedJson(param.type, param.data)}});
      }
      entry["params"] = std::move(params);
    }
    children.push_back(std::move(entry));
  }
  // Stays null when no probe ran; the "probe" key is written either way.
  Json probe = nullptr;
  if (outcome.probe) {
    Json registers = Json::array();
    for (const OutcomeRegister& read : outcome.probe->registers) {
      registers.push_back({{"label", read.label}, {"value", read.value}, {"ok", read.ok}});
    }
    const ProbeOutcome& ran = *outcome.probe;
    // Both branches of the conditional are wrapped in Json because they need one common type; a
    // socket that was not found becomes null instead of an empty string.
    probe = {{"socket", ran.socket.empty() ? Json(nullptr) : Json(ran.socket)},
             {"card_services", ran.cardServices},
             {"client", ran.client},
             {"registers", registers}};
  }
  return {{"returned", outcome.returned},
          {"slots", outcome.slots},
          {"children", std::move(children)},
          {"probe", std::move(probe)}};
}

// "AllocBlock 1-3, 5".
std::vector<std::string> PointLines(const SweepResult& sweep, const OutcomeGroup& group) {
  // The map iterates by name, so order separately keeps the operations as they first appear in the
  // group's runs.
  std::map<std::string, std::vector<std::size_t>> byOp;
  std::vector<std::string> order;
  for (std::size_t index : group.runs) {
    const std::optional<FailurePoint>& point = sweep.runs[index].point;
    // The run of the scenario as given has no failure point and so adds nothing to the ranges.
    if (!point) continue;
    if (byOp.count(point->op) == 0) order.push_back(point->op);
    byOp[point->op].push_back(point->at);
  }
  std::vector<std::string> lines;
  for (const std::string& op : order) {
    const std::vector<std::size_t>& at = byOp[op];
    std::string text = Pad(op, 32);
    // Each round takes the longest stretch of consecutive call numbers starting at i. For 1, 2, 3,
    // 5 the first round moves j to index 2 and writes "1-3"; the next starts at index 3, cannot
    // extend, and writes ", 5". Numbers join only when each is one more than the last, so runs out
    // of ascending order would give more, shorter ranges.
    for (std::size_t i = 0; i < at.size();) {
      std::size_t j = i;
      while (j + 1 < at.size() && at[j + 1] == at[j] + 1) ++j;
      text += (i == 0 ? "" : ", ") + std::to_string(at[i]) +
              (j > i ? "-" + std::to_string(at[j]) : std::string());
      i = j + 1;
    }
    lines.push_back(text);
  }
  return lines;
}

std::string PointText(const std::optional<FailurePoint>& point) {
  if (!point) return "the scenario as given";
  return point->op + " call " + std::to_string(point->at) + " (gives " +
         std::to_string(point->result) + ")";
}

// Only counts above zero are named, and bytes appear only beside blocks. With nothing left the
// text is empty, so callers test Any() first.
std::string ResidueText(const Residue& residue) {
  std::vector<std::string> parts;
  if (residue.blocks) {
    parts.push_back(Plural(residue.blocks, "heap block", "heap blocks") + " (" +
                    Plural(residue.bytes, "byte", "bytes") + ")");
  }
  if (residue.keys) parts.push_back(Plural(residue.keys, "open key", "open keys"));
  if (residue.devices)
    parts.push_back(Plural(residue.devices, "running device", "running devices"));
  if (residue.clients) {
    parts.push_back(Plural(residue.clients, "registered client", "registered clients"));
  }
  if (residue.cardServicesLoads) {
    parts.push_back(Plural(residue.cardServicesLoads, "load", "loads") + " of pcmcia.dll");
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Unlike the text form, zero counts are written too, so the keys are the same for each run.
Json ResidueJson(const Residue& residue) {
  return {{"blocks", residue.blocks},   {"bytes", residue.bytes},
          {"keys", residue.keys},       {"devices", residue.devices},
          {"clients", residue.clients}, {"card_services_loads", residue.cardServicesLoads}};
}

// Null stands for the scenario as given.
Json PointJson(const std::optional<FailurePoint>& point) {
  if (!point) return nullptr;
  return {{"op", point->op}, {"at", point->at}, {"result", point->result}};
}

}  // namespace

std::string SweepTextReport(const SweepResult& sweep, const TextStyle& style) {
  std::string out =
      style.Heading(std::string("vexamf-sim sweep ") + ModeName(sweep.mode) + " " +
                    Printable(sweep.key)) +
      "\n";
  // The run without a failure point is taken off the count. The subtraction is unsigned, so the
  // sweep must hold at least one run.
  out += "  the scenario as given, then " +
         Plural(sweep.runs.size() - 1, "failure point", "failure points") + " in " +
         Plural(sweep.ops.size(), "operation", "operations") +
         " (each call the run made, failing with the operation's usual result)\n";
  if (!sweep.deinit) {
    out +=
        "  deinit = false: the list and its devices stay by design; each run is measured "
        "against the scenario's own\n";
  }
  for (std::size_t g = 0; g < sweep.groups.size(); ++g) {
    const OutcomeGroup& group = sweep.groups[g];
    // Only the group's first run is looked at, so a group must not be empty and the as-given run
    // must come first in its own.
    const bool asGiven = !sweep.runs[group.runs.front()].point;
    const std::size_t points = group.runs.size() - (asGiven ? 1 : 0);
    // A group of the as-given run and two others is headed "as given and 2 failure points"; the
    // as-given run alone gives "as given", and two failing runs alone give "2 failure points".
    out += "\n" +
           style.Heading("Outcome " + std::to_string(g + 1) + ": " +
                         (asGiven ? "as given" + (points ? " and " : std::string()) : "") +
                         (points || !asGiven ? Plural(points, "failure point", "failure points")
                                             : std::string())) +
           "\n";
    const SweepOutcome& outcome = group.outcome;
    out += "  " + Returned(sweep, outcome) + "\n";
    // The label is replaced by blanks of equal width after the first child, which keeps the later
    // ones aligned beneath it.
    const char* label = "  children     ";
    if (outcome.children.empty()) out += std::string(label) + "none\n";
    for (const OutcomeChild& child : outcome.children) {
      out += label + Printable(ChildText(child)) + "\n";
      label = "               ";
    }
    if (sweep.mode != Mode::Enum) {
      out += "  probe        " + Printable(ProbeText(outcome.probe)) + "\n";
    }
    const std::vector<std::string> lines = PointLines(sweep, group);
    if (!lines.empty()) out += "  failing\n";
    for (const std::string& line : lines) out += "    " + line + "\n";
  }
  out += "\n" + style.Heading("Left behind") + "\n";
  // Remembers whether lines about the failed calls' own leftovers were printed, since the closing
  // line must then say "nothing else" rather than "nothing".
  bool owed = false;
  for (const SweptRun& run : sweep.runs) {
    if (run.left.Any()) {
      out += style.Bad("  " + PointText(run.point) + ": " + ResidueText(run.left)) + "\n";
    }
  }
  // A second pass over the runs, so that these dimmed lines follow all the counted ones. A run
  // with both kinds of residue appears in both passes.
  for (const SweptRun& run : sweep.runs) {
    if (!run.owed.Any()) continue;
    out += style.Dim("  " + PointText(run.point) + ": " + ResidueText(run.owed) +
                     ", kept by the failed call itself (not counted)") +
           "\n";
    owed = true;
  }
  if (!sweep.LeftAnything()) {
    out +=
        style.Good(std::string(owed ? "  nothing else: every other run" : "  nothing: every run") +
                   " freed its blocks, closed its keys, stopped its devices, deregistered its "
                   "clients and released Card Services") +
        "\n";
  }
  return out;
}

Json SweepJsonReport(const SweepResult& sweep) {
  Json report;
  report["format"] = kJsonFormat;
  report["command"] = "sweep";
  report["mode"] = ModeName(sweep.mode);
  report["key"] = sweep.key;
  report["deinit"] = sweep.deinit;
  report["ops"] = sweep.ops;
  // Includes the as-given run: with 12 failure points this is 13, where the text report says 12.
  report["runs"] = sweep.runs.size();
  Json outcomes = Json::array();
  for (const OutcomeGroup& group : sweep.groups) {
    Json points = Json::array();
    // The as-given run is told by this flag instead of a null among the points, which are listed
    // singly and not as ranges.
    bool asGiven = false;
    for (std::size_t index : group.runs) {
      const std::optional<FailurePoint>& point = sweep.runs[index].point;
      if (point) {
        points.push_back(PointJson(point));
      } else {
        asGiven = true;
      }
    }
    outcomes.push_back({{"as_given", asGiven}, {"outcome", OutcomeJson(group.outcome)}, {"points", points}});
  }
  report["outcomes"] = outcomes;
  Json left = Json::array();
  for (const SweptRun& run : sweep.runs) {
    // One entry carries both residues of a run, so "left" may be all zeros when only the failed
    // call kept something.
    if (!run.left.Any() && !run.owed.Any()) continue;
    left.push_back({{"point", PointJson(run.point)},
                    {"left", ResidueJson(run.left)},
                    {"kept_by_failed_call", ResidueJson(run.owed)}});
  }
  report["left_behind"] = left;
  // Follows the same test as the text report's closing line, so left_behind can hold entries while
  // this is true.
  report["clean"] = !sweep.LeftAnything();
  return report;
}

}  // namespace sim
