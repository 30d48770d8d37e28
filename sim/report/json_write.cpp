// The serialiser walks the document itself for what reports hold (objects, arrays, texts, whole
// numbers, true, false, null) and hands the library anything else (a fraction, a text with bytes
// past ASCII, which it checks as UTF-8), so that the bytes are the library's own.
#include "sim/report/json_write.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "sim/report/chunked_output.h"
#include "sim/text/byte_words.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

// A text in quotes, escaped as the library escapes it; one with a byte past ASCII goes to the
// library, which checks that it is UTF-8.
// Texts are looked at eight bytes at a time: a report of many children writes millions of them.
std::uint64_t Word(std::string_view text, std::size_t at) { return WordAt(text.data() + at); }

// Whether a word of ASCII bytes holds one that is escaped: a control, '"' or '\'.
bool HoldsEscaped(std::uint64_t word) {
  return (BytesBelow(word, 0x20) | BytesEqual(word, '"') |
          BytesEqual(word, '\\')) != 0;
}

bool PastAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    if ((Word(text, i) & kByteHighs) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

// Whether every byte of the text is written as it is: ASCII, neither a control nor '"' nor '\'.
// The last bytes of a text of eight or more are read as a word too (some of them looked at
// already); a shorter text is looked at a byte at a time.
bool WrittenAsItIs(std::string_view text) {
  if (text.size() < 8) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
  }
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i + 8 <= text.size(); i += 8) {
    const std::uint64_t word = Word(text, i);
    seen |= word | (HoldsEscaped(word) ? kByteHighs : 0);
  }
  const std::uint64_t last = Word(text, text.size() - 8);
  seen |= last | (HoldsEscaped(last) ? kByteHighs : 0);
  return (seen & kByteHighs) == 0;
}

// How an ASCII byte that is escaped is written: '"', '\\', a control as \b, \t, \n, \f or \r, or
// else as \u00XX.
constexpr std::size_t kLongestEscape = 6;
std::string_view Escape(unsigned char byte) {
  static const char kControls[0x20][kLongestEscape + 1] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  if (byte == '"') return "\\\"";
  if (byte == '\\') return "\\\\";
  return kControls[byte];
}

// A short text written as it is, in its quotes, is copied in one piece.
constexpr std::size_t kShortText = 256;

// `blanks` (at most kBlankRun) blanks at `at`, with room for kBlankRun there; the end of them.
char* PutBlanks(char* at, std::size_t blanks) {
  std::memcpy(at, kBlanks, kBlankRun);
  return at + blanks;
}

// Whether each byte is written as it is in a text: ASCII, neither a control nor '"' nor '\\'. A
// table, so that a byte of a short text costs a load rather than four comparisons.
struct AsItIsBytes {
  bool byte[256];
};
constexpr AsItIsBytes MakeAsItIsBytes() {
  AsItIsBytes table{};
  for (int byte = 0x20; byte < 0x80; ++byte) table.byte[byte] = byte != '"' && byte != '\\';
  return table;
}
constexpr AsItIsBytes kAsItIs = MakeAsItIsBytes();

// The escape of an ASCII byte that is escaped, written at `at` (room for kLongestEscape); its end.
char* PutEscape(char* at, unsigned char byte) {
  if (byte >= 0x20) {  // '"' or '\\'
    *at++ = '\\';
    *at++ = static_cast<char>(byte);
    return at;
  }
  const std::string_view escape = Escape(byte);
  std::memcpy(at, escape.data(), escape.size());
  return at + escape.size();
}

// High bits where a byte of a word of ASCII bytes is escaped, exact for the first of them (a
// borrow marks only bytes above one that is marked, and on a little-endian machine those come
// after it in the text).
std::uint64_t EscapedBytes(std::uint64_t word) {
  return BytesBelow(word, 0x20) | BytesEqual(word, '"') | BytesEqual(word, '\\');
}

// The bytes of a word before its first escaped one (escaped: EscapedBytes, not 0).
std::size_t BytesBeforeEscaped(std::uint64_t escaped) {
  return static_cast<std::size_t>(__builtin_ctzll(escaped)) / 8;
}

// A short text in its quotes, with its escapes (a path's backslashes, most often), written in room
// given once as it is looked at: eight bytes copied at once up to the next escaped byte, a text
// shorter than eight a byte at a time. False, with nothing written, for one with a byte past
// ASCII, which the library writes.
bool PutShortText(ChunkedOutput& out, std::string_view text) {
  const std::size_t size = text.size();
  // Every byte at its longest escape, and the last word's copy past the end.
  char* at = out.Room(kLongestEscape * size + 2 + 8);
  char* const start = at;
  *at++ = '"';
  std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (i + 8 <= size) {
    const std::uint64_t word = Word(text, i);
    if (PastAsciiBytes(word) != 0) return false;
    std::memcpy(at, &word, 8);
    const std::uint64_t escaped = EscapedBytes(word);
    if (escaped == 0) {
      at += 8;
      i += 8;
      continue;
    }
    const std::size_t plain = BytesBeforeEscaped(escaped);
    at = PutEscape(at + plain, static_cast<unsigned char>(text[i + plain]));
    i += plain + 1;
  }
#endif
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kAsItIs.byte[byte]) {
      *at++ = text[i];
      continue;
    }
    if (byte >= 0x80) return false;
    at = PutEscape(at, byte);
  }
  *at++ = '"';
  out.Wrote(static_cast<std::size_t>(at - start));
  return true;
}

void PutText(ChunkedOutput& out, std::string_view text) {
  // A short text as it is, or with its escapes (a path's backslashes, most often).
  if (text.size() <= kShortText && PutShortText(out, text)) return;
  if (PastAscii(text)) {
    out.Put(Json(std::string(text)).dump());
    return;
  }
  out.Put('"');
  std::size_t plain = 0;  // the start of the run of bytes written as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 8 == 0 && i + 8 <= text.size() && !HoldsEscaped(Word(text, i))) {
      i += 7;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.Put(text.data() + plain, i - plain);
    plain = i + 1;
    out.Put(Escape(byte));
  }
  out.Put(text.data() + plain, text.size() - plain);
  out.Put('"');
}

template <typename Number>
void PutNumber(ChunkedOutput& out, Number number) {
  char digits[24];
  out.Put(digits, static_cast<std::size_t>(
                      std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
}

// As the library lays it out: with indent, each member and element on a line of its own,
// `indent` blanks deeper than its container; without, all on one line and no blank.
void Put(ChunkedOutput& out, const Json& json, unsigned indent, std::size_t depth) {
  const bool pretty = indent > 0;
  switch (json.type()) {
    case Json::value_t::object: {
      const auto& members = json.get_ref<const Json::object_t&>();
      if (members.empty()) {
        out.Put("{}", 2);
        return;
      }
      out.Put(pretty ? "{\n" : "{", pretty ? 2 : 1);
      bool first = true;
      for (const auto& [name, value] : members) {
        if (!first) out.Put(pretty ? ",\n" : ",", pretty ? 2 : 1);
        first = false;
        out.Blanks((depth + 1) * indent);
        PutText(out, name);
        out.Put(pretty ? ": " : ":", pretty ? 2 : 1);
        Put(out, value, indent, depth + 1);
      }
      if (pretty) out.Put('\n');
      out.Blanks(depth * indent);
      out.Put('}');
      return;
    }
    case Json::value_t::array: {
      const auto& elements = json.get_ref<const Json::array_t&>();
      if (elements.empty()) {
        out.Put("[]", 2);
        return;
      }
      out.Put(pretty ? "[\n" : "[", pretty ? 2 : 1);
      bool first = true;
      for (const Json& element : elements) {
        if (!first) out.Put(pretty ? ",\n" : ",", pretty ? 2 : 1);
        first = false;
        out.Blanks((depth + 1) * indent);
        Put(out, element, indent, depth + 1);
      }
      if (pretty) out.Put('\n');
      out.Blanks(depth * indent);
      out.Put(']');
      return;
    }
    case Json::value_t::string:
      PutText(out, json.get_ref<const std::string&>());
      return;
    case Json::value_t::number_integer:
      PutNumber(out, json.get<Json::number_integer_t>());
      return;
    case Json::value_t::number_unsigned:
      PutNumber(out, json.get<Json::number_unsigned_t>());
      return;
    case Json::value_t::boolean:
      out.Put(json.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::null:
      out.Put("null", 4);
      return;
    default:  // a fraction, binary data: the library's own form
      out.Put(json.dump());
  }
}

// The separator before the next member or element of a container at `depth` (0: the document),
// and its opening bracket before the first.
void Next(ChunkedOutput& out, bool& first, char open, unsigned indent, std::size_t depth) {
  const bool pretty = indent > 0;
  const std::size_t blanks = (depth + 1) * indent;
  if (blanks + 2 > ChunkedOutput::kChunk) {  // deeper than any report goes
    if (first) {
      out.Put(open);
      if (pretty) out.Put('\n');
    } else {
      out.Put(pretty ? ",\n" : ",", pretty ? 2 : 1);
    }
    first = false;
    out.Blanks(blanks);
    return;
  }
  char* at = out.Room(std::max(blanks, kBlankRun) + 2);
  char* const start = at;
  *at++ = first ? open : ',';
  if (pretty) *at++ = '\n';
  if (blanks <= kBlankRun) {
    at = PutBlanks(at, blanks);
  } else {
    for (std::size_t i = 0; i < blanks; ++i) *at++ = ' ';
  }
  out.Wrote(static_cast<std::size_t>(at - start));
  first = false;
}

void CloseContainer(ChunkedOutput& out, bool first, const char* empty, char close, unsigned indent,
           std::size_t depth) {
  if (first) {
    out.Put(empty, 2);
    return;
  }
  if (depth * indent <= kBlankRun) {
    char* at = out.Room(kBlankRun + 2);
    char* const start = at;
    if (indent > 0) *at++ = '\n';
    at = PutBlanks(at, depth * indent);
    *at++ = close;
    out.Wrote(static_cast<std::size_t>(at - start));
    return;
  }
  if (indent > 0) out.Put('\n');
  out.Blanks(depth * indent);
  out.Put(close);
}

}  // namespace

void WriteJson(std::ostream& out, const nlohmann::ordered_json& json, unsigned indent) {
  ChunkedOutput output(out);
  Put(output, json, indent, 0);
}

void JsonValueWriter::Before() {
  if (!open_.empty() && !open_.back().object) {
    Next(out_, open_.back().first, '[', indent_, depth_ + open_.size() - 1);
  }
}

void JsonValueWriter::Open(bool object) {
  Before();
  open_.push_back({object, true});
}

void JsonValueWriter::Close() {
  const Level level = open_.back();
  open_.pop_back();
  CloseContainer(out_, level.first, level.object ? "{}" : "[]", level.object ? '}' : ']', indent_,
        depth_ + open_.size());
}

void JsonValueWriter::Key(std::string_view name) {
  Level& level = open_.back();
  const std::size_t blanks = (depth_ + open_.size()) * indent_;
  // A member's name is short and plain: its separator, indentation, name and colon in one piece.
  if (name.size() <= kShortText && blanks <= kShortText && WrittenAsItIs(name)) {
    char* at = out_.Room(blanks + name.size() + 6);
    char* const start = at;
    *at++ = level.first ? '{' : ',';
    if (indent_ > 0) *at++ = '\n';
    for (std::size_t i = 0; i < blanks; ++i) *at++ = ' ';
    *at++ = '"';
    for (char c : name) *at++ = c;
    *at++ = '"';
    *at++ = ':';
    if (indent_ > 0) *at++ = ' ';
    out_.Wrote(static_cast<std::size_t>(at - start));
    level.first = false;
    return;
  }
  Next(out_, level.first, '{', indent_, depth_ + open_.size() - 1);
  PutText(out_, name);
  out_.Put(indent_ > 0 ? ": " : ":", indent_ > 0 ? 2 : 1);
}

void JsonValueWriter::String(std::string_view text) {
  Before();
  PutText(out_, text);
}

void JsonValueWriter::PlainText(std::string_view text) {
  Before();
  if (text.size() > kShortText) {
    PutText(out_, text);
    return;
  }
  char* const at = out_.Room(text.size() + 2);
  at[0] = '"';
  std::memcpy(at + 1, text.data(), text.size());
  at[text.size() + 1] = '"';
  out_.Wrote(text.size() + 2);
}

// "0x1001" at `at` (room for kHexText), its end.
constexpr std::size_t kHexText = 2 + 16 + 2;
char* PutHex(char* at, std::uint64_t number) {
  *at++ = '"';
  *at++ = '0';
  *at++ = 'x';
  at = std::to_chars(at, at + 16, number, 16).ptr;
  *at++ = '"';
  return at;
}

void JsonValueWriter::Hex(std::uint64_t number) {
  Before();
  char* const at = out_.Room(kHexText);
  out_.Wrote(static_cast<std::size_t>(PutHex(at, number) - at));
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The two digits of each byte, "00" to "ff", one after the other: a byte's pair copied at once.
struct HexPairs {
  char digits[512];
};
constexpr HexPairs MakeHexPairs() {
  HexPairs pairs{};
  for (int byte = 0; byte < 256; ++byte) {
    pairs.digits[2 * byte] = kHexDigits[byte >> 4];
    pairs.digits[2 * byte + 1] = kHexDigits[byte & 0xF];
  }
  return pairs;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

void JsonValueWriter::HexString(const std::vector<std::uint8_t>& bytes) {
  Before();
  if (2 * bytes.size() + 2 > ChunkedOutput::kChunk) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (std::uint8_t byte : bytes) {
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0xF];
    }
    PutText(out_, text);
    return;
  }
  char* at = out_.Room(2 * bytes.size() + 2);
  char* const start = at;
  *at++ = '"';
  for (std::uint8_t byte : bytes) {
    std::memcpy(at, kHexPairs.digits + 2 * byte, 2);
    at += 2;
  }
  *at++ = '"';
  out_.Wrote(static_cast<std::size_t>(at - start));
}

void JsonValueWriter::Number(std::uint64_t number) {
  Before();
  PutNumber(out_, number);
}

void JsonValueWriter::Number(std::int64_t number) {
  Before();
  PutNumber(out_, number);
}

void JsonValueWriter::Bool(bool value) {
  Before();
  out_.Put(value ? "true" : "false");
}

void JsonValueWriter::Null() {
  Before();
  out_.Put("null", 4);
}

void JsonValueWriter::Value(const Json& value) {
  Before();
  Put(out_, value, indent_, depth_ + open_.size());
}

void JsonTreeWriter::Hex(std::uint64_t number) {
  char text[kHexText];
  Put(std::string(text + 1, PutHex(text, number) - 1));
}

void JsonTreeWriter::HexString(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (std::uint8_t byte : bytes) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
  }
  Put(std::move(text));
}

Json& JsonTreeWriter::Put(Json value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return root_;
  }
  Json& container = *open_.back();
  if (container.is_array()) {
    container.push_back(std::move(value));
    return container.back();
  }
  Json& member = container[key_];
  member = std::move(value);
  return member;
}

struct JsonObjectWriter::State {
  State(std::ostream& stream, unsigned spaces) : out(stream), indent(spaces) {}
  // The next member's name and its colon.
  void Name(const std::string& name) {
    Next(out, firstMember, '{', indent, 0);
    PutText(out, name);
    out.Put(indent > 0 ? ": " : ":", indent > 0 ? 2 : 1);
  }
  ChunkedOutput out;
  unsigned indent;
  bool firstMember = true;
  bool firstElement = true;
  std::unique_ptr<JsonValueWriter> element;  // made for the first element written through it
  std::unique_ptr<JsonValueWriter> member;   // made for the first member written through it
};

JsonObjectWriter::JsonObjectWriter(std::ostream& out, unsigned indent)
    : state_(std::make_unique<State>(out, indent)) {}

JsonObjectWriter::~JsonObjectWriter() = default;

void JsonObjectWriter::Member(const std::string& name, const nlohmann::ordered_json& value) {
  state_->Name(name);
  Put(state_->out, value, state_->indent, 1);
}

void JsonObjectWriter::BeginArray(const std::string& name) {
  state_->Name(name);
  state_->firstElement = true;
}

void JsonObjectWriter::Element(const nlohmann::ordered_json& value) {
  State& s = *state_;
  Next(s.out, s.firstElement, '[', s.indent, 1);
  Put(s.out, value, s.indent, 2);
}

JsonValueWriter& JsonObjectWriter::NextElement() {
  State& s = *state_;
  Next(s.out, s.firstElement, '[', s.indent, 1);
  if (!s.element) s.element.reset(new JsonValueWriter(s.out, s.indent, 2));
  s.element->open_.clear();
  return *s.element;
}

JsonValueWriter& JsonObjectWriter::MemberValue(const std::string& name) {
  State& s = *state_;
  s.Name(name);
  if (!s.member) s.member.reset(new JsonValueWriter(s.out, s.indent, 1));
  s.member->open_.clear();
  return *s.member;
}

void JsonObjectWriter::EndArray() {
  State& s = *state_;
  CloseContainer(s.out, s.firstElement, "[]", ']', s.indent, 1);
}

void JsonObjectWriter::End() {
  State& s = *state_;
  CloseContainer(s.out, s.firstMember, "{}", '}', s.indent, 0);
}

}  // namespace sim
