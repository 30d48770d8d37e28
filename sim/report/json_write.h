// A JSON document written to a stream as it is serialised, in chunks: the library's serialiser
// writes through a virtual call for every token, and into a stream through the stream's own
// write (a sentry each), and it decodes every byte of every text as UTF-8.
#ifndef VEXAMF_SIM_REPORT_JSON_WRITE_H
#define VEXAMF_SIM_REPORT_JSON_WRITE_H

#include <nlohmann/json.hpp>
#include <memory>
#include <ostream>
#include <string>

namespace sim {

// The same bytes as `out << std::setw(indent) << json`: one value per line, indented by
// `indent` blanks a level, UTF-8 as it is.
void WriteJson(std::ostream& out, const nlohmann::ordered_json& json, unsigned indent);

// A JSON object written member by member as it is made, so that a large document is never held
// whole: the same bytes as WriteJson of the object made whole. A member that is an array may be
// written element by element (BeginArray, Element..., EndArray).
class JsonObjectWriter {
 public:
  JsonObjectWriter(std::ostream& out, unsigned indent);
  ~JsonObjectWriter();  // writes what is held; End must have been called for the closing brace
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  void Member(const std::string& name, const nlohmann::ordered_json& value);
  void BeginArray(const std::string& name);
  void Element(const nlohmann::ordered_json& value);
  void EndArray();
  void End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_WRITE_H
