// A file of several megabytes: its ops' block is asked of the system in large pages and gives back
// the room it did not take. Every op reads as parsed, the last ones beside that room included,
// and the block takes more ops after it as any vector does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "regfile_test_support.h"
#include "sim/input/regfile/regfile.h"
#include "temp_dir.h"

namespace regfile_test {
namespace {

constexpr std::size_t kKeys = 60000;

std::string KeyOf(std::size_t i) { return "Drivers\\Big\\Key" + std::to_string(i); }

std::string LargeFile() {
  std::string text = "REGEDIT4\n";
  for (std::size_t i = 0; i < kKeys; ++i) {
    text += "\n[HKEY_LOCAL_MACHINE\\" + KeyOf(i) + "]\n\"Order\"=dword:" + std::to_string(i % 10) +
            "\n\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14\n";
  }
  return text;
}

void ExpectOps(const std::vector<regfile::Op>& ops) {
  ASSERT_EQ(ops.size(), 3 * kKeys);
  for (std::size_t i = 0; i < kKeys; ++i) {
    const regfile::Op& key = ops[3 * i];
    const regfile::Op& order = ops[3 * i + 1];
    const regfile::Op& data = ops[3 * i + 2];
    ASSERT_EQ(key.kind, regfile::OpKind::CreateKey) << i;
    ASSERT_EQ(key.key, KeyOf(i)) << i;
    ASSERT_EQ(order.name, "Order") << i;
    ASSERT_EQ(order.data, (Bytes{static_cast<std::uint8_t>(i % 10), 0, 0, 0})) << i;
    ASSERT_EQ(data.data.size(), 20u) << i;
    ASSERT_EQ(data.data[19], 0x14) << i;
    ASSERT_EQ(data.where.line, static_cast<int>(4 * i + 5)) << i;
  }
}

TEST(LargeFile, EveryOpReadsAsParsedAndTheBlockTakesMore) {
  TempDir dir;
  const auto file = dir.Write("big.reg", LargeFile());
  regfile::Result result = regfile::ParseFile(file, {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  ExpectOps(result.ops);
  // The room given back is written again, as the ops of a second file are appended.
  const std::size_t before = result.ops.size();
  for (std::size_t i = 0; i < kKeys; ++i) result.ops.push_back(result.ops[3 * i + 2]);
  for (std::size_t i = 0; i < kKeys; ++i) {
    ASSERT_EQ(result.ops[before + i].data, result.ops[3 * i + 2].data) << i;
  }
  result.ops.resize(before);
  ExpectOps(result.ops);
}

}  // namespace
}  // namespace regfile_test
