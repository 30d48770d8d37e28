/*
 * Builds the JSON form of parse diagnostics, with one shape for errors, warnings and the notes
 * nested in them. Keys come out in the order they are assigned, which the ordered JSON type keeps.
 * Lists are written even when empty, while an empty name is left out.
 */
#include "sim/report/json_errors.h"

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/report/json_report.h"

namespace sim {

using Json = nlohmann::ordered_json;

Json DiagnosticJson(const regfile::Error& diagnostic) {
  Json out = Json::object();
  if (!diagnostic.name.empty()) out["name"] = diagnostic.name;
  out["file"] = diagnostic.where.file.str();
  out["line"] = diagnostic.where.line;
  out["column"] = diagnostic.where.column;
  out["message"] = diagnostic.message;
  out["hints"] = diagnostic.hint.empty() ? Json::array() : Json::array({diagnostic.hint});
  Json chain = Json::array();
  // Walks outwards from the innermost include: for a file included by b, itself included by a, the
  // site in b comes first.
  for (const regfile::Inclusion* at = diagnostic.where.includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    chain.push_back(regfile::Where(at->site));
  }
  out["included_from"] = std::move(chain);
  Json notes = Json::array();
  // Notes may carry notes of their own, hence the recursion.
  for (const regfile::Error& note : diagnostic.notes) notes.push_back(DiagnosticJson(note));
  out["notes"] = std::move(notes);
  return out;
}

Json ErrorsJson(const std::vector<regfile::Error>& errors,
                const std::vector<regfile::Error>& warnings) {
  Json out = Json::object();
  out["format"] = kJsonFormat;
  Json list = Json::array();
  for (const regfile::Error& error : errors) list.push_back(DiagnosticJson(error));
  out["errors"] = std::move(list);
  Json warned = Json::array();
  for (const regfile::Error& warning : warnings) {
    // Entries of another severity, such as notes, are passed over here.
    if (warning.severity == regfile::Severity::Warning) warned.push_back(DiagnosticJson(warning));
  }
  out["warnings"] = std::move(warned);
  return out;
}

}  // namespace sim
