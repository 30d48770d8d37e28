// The report's JSON written in chunks: the same bytes as the library's own stream output, for
// small documents and for ones whose tokens straddle a chunk's end.
#include "sim/report/json_write.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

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
    children.push_back({{"name", "c" + std::to_string(i)},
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
      Json{{"b", true}, {"a", {1, 2.5, -3}}, {"nested", {{"x", Json::array()}}}},
      Large(),
  };
  for (const Json& json : cases) {
    for (unsigned indent : {0u, 2u}) {
      EXPECT_EQ(Chunked(json, indent), Streamed(json, indent)) << json.dump().substr(0, 80);
    }
  }
  EXPECT_GT(Chunked(Large(), 2).size(), std::size_t{3} << 16);  // several chunks
}

}  // namespace
