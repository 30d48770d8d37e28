// Apply hands every op to the sink, in file order, with its exact arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"

namespace regfile_test {
namespace {

// Parses a small registry text, feeds the resulting ops to a sink that turns each call into one
// line of text, and compares the whole list at once, so order, arguments and number of calls are
// all checked together. The sink also remembers which keys were created, to catch a value that
// arrives ahead of its key.
class RecordingSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view keyText) override {
    const std::string key(keyText);
    calls.push_back("create " + key);
    created.insert(key);
  }
  void DeleteKey(std::string_view key) override {
    calls.push_back("delete-key " + std::string(key));
  }
  void SetValue(std::string_view keyText, std::string_view nameText, std::uint32_t type,
                const regfile::ValueData& data) override {
    const std::string key(keyText);
    const std::string name(nameText);
    std::string hex;
    for (const std::uint8_t b : data) {
      // High digit first and both digits kept, so byte 0x04 gives "04" and the string has two
      // characters per byte.
      hex += "0123456789abcdef"[b >> 4];
      hex += "0123456789abcdef"[b & 15];
    }
    calls.push_back("set " + key + "|" + name + "|" + std::to_string(type) + "|" + hex);
    // Keys are compared by exact text, and DeleteKey leaves the set as it is.
    if (created.count(key) == 0) setBeforeCreate.push_back(key);
  }
  void DeleteValue(std::string_view key, std::string_view name) override {
    calls.push_back("delete-value " + std::string(key) + "|" + std::string(name));
  }
  void ExpectValues(std::string_view key, std::size_t count) override {
    calls.push_back("expect " + std::string(key) + "|" + std::to_string(count));
  }

  std::vector<std::string> calls;
  std::set<std::string> created;
  std::vector<std::string> setBeforeCreate;  // keys that got a value before their CreateKey
};

TEST(Apply, CallsTheSinkInFileOrderWithEachOpsArguments) {
  const regfile::Result result = regfile::ParseText(
      "[-HKLM\\Old]\n"
      "[HKLM\\A\\B]\n"
      "\"s\"=\"hi\"\n"
      "@=dword:10\n"
      "\"gone\"=-\n"
      "[HKLM\\C]\n"
      "\"h\"=hex(7):61,00\n",
      kFile, "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  RecordingSink sink;
  regfile::Apply(result.ops, sink);
  // The root name is gone from each key. ExpectValues follows CreateKey and counts only values to
  // set: 2 for A\B, without "gone". "hi" becomes 6800 6900 plus a 0000 terminator, and dword:10 is
  // hex, so 0x10 comes first in little-endian order.
  EXPECT_EQ(sink.calls, (std::vector<std::string>{
                            "delete-key Old",
                            "create A\\B",
                            "expect A\\B|2",
                            "set A\\B|s|1|680069000000",
                            "set A\\B||4|10000000",
                            "delete-value A\\B|gone",
                            "create C",
                            "set C|h|7|61000000",
                        }));
  EXPECT_TRUE(sink.setBeforeCreate.empty());
}

}  // namespace
}  // namespace regfile_test
