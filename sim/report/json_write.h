// A JSON document written to a stream as it is serialised, in chunks: the library's serialiser
// writes through a virtual call for every token, and into a stream through the stream's own
// write (a sentry each), and it decodes every byte of every text as UTF-8.
#ifndef VEXAMF_SIM_REPORT_JSON_WRITE_H
#define VEXAMF_SIM_REPORT_JSON_WRITE_H

#include <nlohmann/json.hpp>
#include <ostream>

namespace sim {

// The same bytes as `out << std::setw(indent) << json`: one value per line, indented by
// `indent` blanks a level, UTF-8 as it is.
void WriteJson(std::ostream& out, const nlohmann::ordered_json& json, unsigned indent);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_WRITE_H
