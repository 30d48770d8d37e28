// The report's JSON written by a serialiser of its own, in chunks: the same bytes as the library's
// own stream output, for every kind of value, every escape, and documents whose tokens straddle a
// chunk's end; a text that is not UTF-8 refused as the library refuses it.
#include "sim/report/json_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

std::string Chunked(const Json& json, unsigned indent) {
  std::ostringstream out;
  sim::WriteJson(out, json, indent);
  return out.str();
}

std::string Streamed(const Json& json, unsigned indent) {
  std::ostringstream out;
  if (indent > 0) out << std::setw(static_cast<int>(indent));
  out << json;
  return out.str();
}

// Many children, each with a text whose length differs, so that chunk ends fall inside texts,
// numbers and indentation alike.
Json Large() {
  Json children = Json::array();
  for (int i = 0; i < 5000; ++i) {
    children.push_back(
        {{"name", "c" + std::to_string(i)},
         {"text", std::string(static_cast<std::size_t>(i % 97), 'x') + "\xc3\xa9\"\\"},
         {"handle", i},
         {"params", Json::array()},
         {"origin", nullptr}});
  }
  return {{"format", 2}, {"children", children}, {"empty", Json::object()}};
}

TEST(WriteJson, GivesTheLibrarysOwnBytes) {
  const Json cases[] = {
      Json(nullptr),
      Json::object(),
      Json::array(),
      Json("caf\xc3\xa9 \x01 tab\t"),
      Json("every escape: \" \\ \b \f \n \r \t \x1f \x7f / end"),
      Json{{"key \"quoted\"\\", "\xe2\x82\xac"}, {"\xc3\xa9", 0}},
      Json{{"b", true},
           {"f", false},
           {"a", {1, 2.5, -3, 1e300, 0.1}},
           {"nested", {{"x", Json::array()}}}},
      Json{{"min", INT64_MIN}, {"max", UINT64_MAX}, {"deep", {{{"a", {{{"b", Json::object()}}}}}}}},
      Large(),
  };
  for (const Json& json : cases) {
    for (unsigned indent : {0u, 2u}) {
      EXPECT_EQ(Chunked(json, indent), Streamed(json, indent)) << json.dump().substr(0, 80);
    }
  }
  EXPECT_GT(Chunked(Large(), 2).size(), std::size_t{3} << 16);  // several chunks
}

// Written member by member, arrays element by element: the bytes of the document written whole,
// empty arrays and an empty document included.
TEST(JsonObjectWriter, GivesTheBytesOfTheWholeDocument) {
  const Json large = Large();
  const Json cases[] = {
      Json::object(),
      Json{{"format", 3}, {"events", Json::array()}, {"values", Json::object()}},
      Json{{"a", {1, {{"b", "\x01"}}}}, {"children", large["children"]}, {"z", nullptr}},
  };
  for (const Json& document : cases) {
    for (unsigned indent : {0u, 2u}) {
      std::ostringstream out;
      {
        sim::JsonObjectWriter writer(out, indent);
        for (const auto& [name, value] : document.items()) {
          if (value.is_array()) {
            writer.BeginArray(name);
            for (const Json& element : value) writer.Element(element);
            writer.EndArray();
          } else {
            writer.Member(name, value);
          }
        }
        writer.End();
      }
      EXPECT_EQ(out.str(), Streamed(document, indent)) << document.dump().substr(0, 80);
    }
  }
}

// Every ASCII byte at every place of texts from 1 to 17 bytes (two words and a tail), and a
// character past ASCII at each place: escaped as the library escapes it.
TEST(WriteJson, EscapesEveryByteWhereverItStands) {
  for (std::size_t length = 1; length <= 17; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 0x80; ++byte) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(Chunked(Json(text), 0), Streamed(Json(text), 0))
            << "length " << length << ", byte " << byte << " at " << at;
      }
      std::string text(length, '"');
      text.replace(at, 1, "\xc3\xa9");
      ASSERT_EQ(Chunked(Json(text), 0), Streamed(Json(text), 0)) << "length " << length;
    }
  }
  // Texts about as long as the ones copied in one piece, or just longer.
  for (std::size_t length = 254; length <= 258; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char byte : {'\x01', '"', '\\', '\x7f', 'a'}) {
        std::string text(length, 'a');
        text[at] = byte;
        ASSERT_EQ(Chunked(Json(text), 0), Streamed(Json(text), 0))
            << "length " << length << ", byte " << int{byte} << " at " << at;
      }
    }
  }
}

// Two bytes side by side at every place of texts from 2 to 25 bytes: an escaped byte and the one
// after it, a blank after a control, '#' after '"' and ']' after '\\' among them (the bytes a
// borrow from the one before can make look escaped), several escapes in one word.
TEST(WriteJson, EscapesNeighbouringBytesWhereverTheyStand) {
  const std::string bytes = std::string("\x01\x1f \"#\\]a\x7f", 9) + std::string(1, '\0');
  for (std::size_t length = 2; length <= 25; ++length) {
    for (std::size_t at = 0; at + 1 < length; ++at) {
      for (char first : bytes) {
        for (char second : bytes) {
          std::string text(length, 'a');
          text[at] = first;
          text[at + 1] = second;
          ASSERT_EQ(Chunked(Json(text), 0), Streamed(Json(text), 0))
              << "length " << length << ", bytes " << int{first} << " " << int{second} << " at "
              << at;
        }
      }
    }
  }
}

// A value given to a writer call by call, as a report gives a child or an event.
template <typename Writer>
void Replay(Writer& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out.BeginObject();
      for (const auto& [name, member] : value.items()) {
        out.Key(name);
        Replay(out, member);
      }
      out.EndObject();
      return;
    case Json::value_t::array:
      out.BeginArray();
      for (const Json& element : value) Replay(out, element);
      out.EndArray();
      return;
    case Json::value_t::string:
      out.String(value.get<std::string>());
      return;
    case Json::value_t::number_unsigned:
      out.Number(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out.Number(value.get<std::int64_t>());
      return;
    case Json::value_t::boolean:
      out.Bool(value.get<bool>());
      return;
    case Json::value_t::null:
      out.Null();
      return;
    default:
      out.Value(value);
  }
}

// Elements written call by call, straight into the stream or made whole: the bytes and the
// document of the elements given whole, nested and empty containers, fractions and the
// elements of the chunked document above included.
TEST(JsonValueWriter, GivesTheBytesAndTheDocumentOfTheWholeValue) {
  const Json large = Large();
  const Json elements = {
      Json::object(),
      Json::array(),
      nullptr,
      "text \"quoted\"",
      Json{{"a", Json::array()}, {"b", Json::object()}, {"c", {1, {2, {3, Json::array()}}}}},
      Json{{"n", -3}, {"u", UINT64_MAX}, {"f", 2.5}, {"t", true}, {"x", false}, {"z", nullptr}},
      Json{{"values", {{{"name", "Key"}, {"type", 1}, {"value", "Drivers\\Bench\\c0"}}}}},
      large["children"][0],
      large["children"][4999],
  };
  for (unsigned indent : {0u, 2u}) {
    std::ostringstream out;
    {
      sim::JsonObjectWriter writer(out, indent);
      writer.Member("before", 1);
      writer.BeginArray("elements");
      for (const Json& element : elements) Replay(writer.NextElement(), element);
      writer.EndArray();
      writer.BeginArray("mixed");
      writer.Element(elements[4]);
      Replay(writer.NextElement(), elements[5]);
      writer.Element(elements[6]);
      writer.EndArray();
      Replay(writer.MemberValue("member"), elements[7]);
      Replay(writer.MemberValue("empty"), elements[1]);
      writer.End();
    }
    const Json whole = {{"before", 1},
                        {"elements", elements},
                        {"mixed", {elements[4], elements[5], elements[6]}},
                        {"member", elements[7]},
                        {"empty", elements[1]}};
    EXPECT_EQ(out.str(), Streamed(whole, indent));
  }
  for (const Json& element : elements) {
    sim::JsonTreeWriter tree;
    Replay(tree, element);
    const Json made = tree.Take();
    EXPECT_EQ(made, element);
    EXPECT_EQ(made.dump(), element.dump());  // the same members in the same order
  }
}

// Names written in the code, at every depth from the first to past the indentation copied in one
// run, with members before and after them: the bytes of the value given whole.
TEST(JsonValueWriter, WritesNamesFromTheCodeAsAnyName) {
  for (unsigned indent : {0u, 2u}) {
    for (int depth = 1; depth <= 20; ++depth) {
      std::ostringstream out;
      {
        sim::JsonObjectWriter writer(out, indent);
        writer.BeginArray("elements");
        sim::JsonValueWriter& element = writer.NextElement();
        for (int level = 0; level < depth; ++level) {
          element.BeginObject();
          element.Key("first");
          element.Number(level);
          element.Key("inner");
        }
        element.Null();
        for (int level = 0; level < depth; ++level) {
          element.Key("last");
          element.Bool(true);
          element.EndObject();
        }
        writer.EndArray();
        writer.End();
      }
      Json value = nullptr;
      for (int level = depth - 1; level >= 0; --level) {
        value = Json{{"first", level}, {"inner", value}, {"last", true}};
      }
      ASSERT_EQ(out.str(), Streamed({{"elements", {value}}}, indent))
          << "depth " << depth << ", indent " << indent;
    }
  }
}

// Bytes written as their hex digits, numbers as handles are shown, texts written in the code, by
// both writers: the texts they make.
TEST(JsonValueWriter, WritesBytesAsTheirHexDigits) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x00, 0xff, 0x7f, 0x80, 0x0a};
  const auto write = [&bytes](auto& out) {
    out.BeginObject();
    out.Key("data");
    out.HexString(bytes);
    out.Key("none");
    out.HexString({});
    out.Key("handles");
    out.BeginArray();
    out.Hex(0);
    out.Hex(0x1001);
    out.Hex(0xffffffffffffffffu);
    out.EndArray();
    out.Key("kind");
    out.String("start_device");
    out.Key("type_name");
    out.PlainText(std::string_view("multi_sz"));
    out.EndObject();
  };
  const Json expected = {{"data", "0100ff7f800a"},
                         {"none", ""},
                         {"handles", {"0x0", "0x1001", "0xffffffffffffffff"}},
                         {"kind", "start_device"},
                         {"type_name", "multi_sz"}};
  sim::JsonTreeWriter tree;
  write(tree);
  EXPECT_EQ(tree.Take(), expected);
  for (unsigned indent : {0u, 2u}) {
    std::ostringstream out;
    {
      sim::JsonObjectWriter writer(out, indent);
      writer.BeginArray("elements");
      write(writer.NextElement());
      writer.EndArray();
      writer.End();
    }
    EXPECT_EQ(out.str(), Streamed({{"elements", {expected}}}, indent));
  }
}

TEST(WriteJson, RefusesATextThatIsNotUtf8AsTheLibraryDoes) {
  const Json bad = {{"name", "ab\xff"}};
  EXPECT_THROW(Streamed(bad, 2), nlohmann::json::type_error);
  EXPECT_THROW(Chunked(bad, 2), nlohmann::json::type_error);
}

}  // namespace
