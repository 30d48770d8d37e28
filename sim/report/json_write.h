// A JSON document written to a stream as it is serialised, in chunks: the library's serialiser
// writes through a virtual call for every token, and into a stream through the stream's own
// write (a sentry each), and it decodes every byte of every text as UTF-8.
#ifndef VEXAMF_SIM_REPORT_JSON_WRITE_H
#define VEXAMF_SIM_REPORT_JSON_WRITE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/report/chunked_output.h"

namespace sim {

// The same bytes as `out << std::setw(indent) << json`: one value per line, indented by
// `indent` blanks a level, UTF-8 as it is.
void WriteJson(std::ostream& out, const nlohmann::ordered_json& json, unsigned indent);

// One value (and what it holds) written as it is made, with no document between: objects and
// arrays opened and closed, a member's name before its value. The same bytes as the value made
// whole and written with the writer it came from. Kept by a JsonObjectWriter (NextElement).
class JsonValueWriter {
 public:
  void BeginObject() { Open(true); }
  void EndObject() { Close(); }
  void BeginArray() { Open(false); }
  void EndArray() { Close(); }
  void Key(std::string_view name);  // the next member's, inside an object
  // A name written in the code: plain ASCII, copied as it is without a look at each byte, with
  // its separator, indentation and colon in one piece made in place (a report of many children
  // writes tens of names for each).
  template <std::size_t N>
  void Key(const char (&name)[N]) {
    const std::size_t blanks = (depth_ + open_.size()) * indent_;
    if (blanks > kBlankRun) {
      Key(std::string_view(name, N - 1));
      return;
    }
    Level& level = open_.back();
    char* at = out_.Room(kBlankRun + N + 6);
    char* const start = at;
    *at++ = level.first ? '{' : ',';
    if (indent_ > 0) *at++ = '\n';
    std::memcpy(at, kBlanks, kBlankRun);
    at += blanks;
    *at++ = '"';
    std::memcpy(at, name, N - 1);
    at += N - 1;
    *at++ = '"';
    *at++ = ':';
    if (indent_ > 0) *at++ = ' ';
    out_.Wrote(static_cast<std::size_t>(at - start));
    level.first = false;
  }
  void String(std::string_view text);
  // A text written in the code (a literal, a type's name): plain ASCII, copied as it is without a
  // look at each byte.
  void PlainText(std::string_view text);
  template <std::size_t N>
  void String(const char (&text)[N]) {
    PlainText(std::string_view(text, N - 1));
  }
  void HexString(const std::vector<std::uint8_t>& bytes);  // "0100ff": two digits a byte
  void Hex(std::uint64_t number);  // "0x1001": a handle as a text, lowercase, no leading zeros
  void Number(std::uint64_t number);
  void Number(std::int64_t number);
  void Number(std::uint32_t number) { Number(std::uint64_t{number}); }
  void Number(int number) { Number(std::int64_t{number}); }
  void Bool(bool value);
  void Null();
  void Value(const nlohmann::ordered_json& value);  // a value made whole

 private:
  friend class JsonObjectWriter;
  JsonValueWriter(ChunkedOutput& out, unsigned indent, std::size_t depth)
      : out_(out), indent_(indent), depth_(depth) {}
  void Before();  // the separator an array's next element needs
  void Open(bool object);
  void Close();
  struct Level {
    bool object;
    bool first;
  };
  ChunkedOutput& out_;
  unsigned indent_;
  std::size_t depth_;  // of the value it writes
  std::vector<Level> open_;
};

// The same calls, making the value whole (a report kept as a document).
class JsonTreeWriter {
 public:
  void BeginObject() { Open(nlohmann::ordered_json::object()); }
  void EndObject() { open_.pop_back(); }
  void BeginArray() { Open(nlohmann::ordered_json::array()); }
  void EndArray() { open_.pop_back(); }
  void Key(std::string_view name) { key_ = name; }
  void String(std::string_view text) { Put(std::string(text)); }
  void PlainText(std::string_view text) { String(text); }
  void HexString(const std::vector<std::uint8_t>& bytes);
  void Hex(std::uint64_t number);
  template <typename NumberT>
  void Number(NumberT number) {
    Put(number);
  }
  void Bool(bool value) { Put(value); }
  void Null() { Put(nullptr); }
  void Value(const nlohmann::ordered_json& value) { Put(value); }
  nlohmann::ordered_json Take() { return std::move(root_); }

 private:
  nlohmann::ordered_json& Put(nlohmann::ordered_json value);
  void Open(nlohmann::ordered_json container) { open_.push_back(&Put(std::move(container))); }
  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json*> open_;
  std::string key_;
};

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
  // The next element, to be written whole through the writer given before anything else is.
  JsonValueWriter& NextElement();
  // The next member's value, likewise (a member that holds many values, written as they come).
  JsonValueWriter& MemberValue(const std::string& name);
  void EndArray();
  void End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_JSON_WRITE_H
