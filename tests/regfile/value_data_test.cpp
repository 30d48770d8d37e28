// The values' bytes of a parse: each stored value reads back as given for as long as anyone holds
// it, whether the store, the block it lies in or the other values in that block are gone.
#include "sim/input/regfile/value_data.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::size_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return bytes;
}

// Sizes that fill blocks unevenly, reach past one block (a block of its own) and are empty.
const std::vector<std::size_t> kSizes = {4, 0, 22, 1, 3, 48, 65535, 65536, 200000, 5, 1000, 17};

TEST(ValueStoreTest, StoredValuesReadBackAfterTheStoreAndTheirNeighboursAreGone) {
  std::vector<ValueData> values;
  std::vector<std::vector<std::uint8_t>> expected;
  {
    ValueStore store;
    // Enough values to fill many blocks, so that the store moves on again and again.
    for (std::size_t i = 0; i < 3000; ++i) {
      expected.push_back(Pattern(kSizes[i % kSizes.size()], i));
      values.push_back(store.Store(expected.back()));
    }
  }
  // Every other value dropped: the blocks stay as long as one of their values does.
  for (std::size_t i = 0; i < values.size(); i += 2) values[i] = ValueData();
  for (std::size_t i = 1; i < values.size(); i += 2) {
    ASSERT_EQ(values[i].size(), expected[i].size()) << i;
    EXPECT_EQ(values[i].empty(), expected[i].empty()) << i;
    EXPECT_TRUE(values[i] == expected[i]) << i;
    EXPECT_EQ(values[i].ToVector(), expected[i]) << i;
  }
}

TEST(ValueStoreTest, DataIsAlignedForTheUtf16UnitsItMostlyHolds) {
  ValueStore store;
  for (const std::size_t size : {1u, 2u, 3u, 5u, 6u, 7u, 9u}) {
    const ValueData value = store.Store(Pattern(size, size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(value.data()) % 4, 0u) << size;
  }
  EXPECT_EQ(store.Store(nullptr, 0).data(), nullptr);
}

TEST(ValueDataTest, CopiesAndMovesHoldTheBytesOnTheirOwn) {
  const std::vector<std::uint8_t> bytes = Pattern(40, 1);
  ValueData copy;
  ValueData moved;
  {
    ValueStore store;
    ValueData original = store.Store(bytes);
    copy = original;
    ValueData other = original;
    moved = std::move(other);
    EXPECT_TRUE(other.empty());  // NOLINT(bugprone-use-after-move): a moved value is empty
  }
  EXPECT_TRUE(copy == bytes);
  EXPECT_TRUE(moved == bytes);
  EXPECT_TRUE(copy == moved);
  const ValueData own(bytes);  // made by hand: a block of its own
  EXPECT_TRUE(own == copy);
  const ValueData listed{1, 2, 3};
  EXPECT_EQ(listed.ToVector(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(listed != own);
  EXPECT_TRUE(ValueData() == std::vector<std::uint8_t>{});
}

// The registry is built on another thread from the ops being made: values go there while the
// store goes on filling the blocks they lie in.
TEST(ValueStoreTest, ValuesDroppedOnAnotherThreadWhileTheStoreFillsTheirBlocks) {
  constexpr std::size_t kValues = 20000;
  std::vector<ValueData> first(kValues);
  std::vector<ValueData> second(kValues);
  ValueStore store;
  for (std::size_t i = 0; i < kValues; ++i) first[i] = store.Store(Pattern(i % 50 + 1, i));
  std::thread dropper([&first] {
    for (ValueData& value : first) value = ValueData();
  });
  for (std::size_t i = 0; i < kValues; ++i) second[i] = store.Store(Pattern(i % 50 + 1, i));
  dropper.join();
  for (std::size_t i = 0; i < kValues; ++i) ASSERT_TRUE(second[i] == Pattern(i % 50 + 1, i)) << i;
}


// A platform file gives a name the same bytes in key after key: those values share one copy. Any
// difference, however late in the bytes, or another name, keeps a copy of its own.
TEST(ValueSharingTest, AValueWithTheBytesOfTheLastOfItsNameSharesThem) {
  const std::string text =
      "[HKLM\\A]\n\"Config\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,14\n\"Prefix\"=\"COM\"\n"
      "[HKLM\\B]\n\"Config\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,14\n\"Prefix\"=\"COM\"\n"
      "[HKLM\\C]\n\"Config\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,15\n"
      "\"Other\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,15\n\"Prefix\"=-\n"
      "[HKLM\\D]\n\"Prefix\"=\"COM\"\n\"Config\"=hex:01,02,03,04,05,06,07,08,09,10,11,12,13,15\n";
  const Result result = ParseText(text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(result.errors.empty()) << result.errors.front().Text();
  const auto data = [&result](std::size_t i) { return result.ops.at(i).data.data(); };
  ASSERT_EQ(result.ops.size(), 13u);
  EXPECT_EQ(data(1), data(4));  // A's and B's Config
  EXPECT_EQ(data(2), data(5));  // A's and B's Prefix
  EXPECT_NE(data(1), data(7));  // C's Config differs in its last byte
  EXPECT_NE(data(7), data(8));  // the same bytes under another name
  EXPECT_EQ(result.ops[9].kind, OpKind::DeleteValue);
  EXPECT_EQ(data(11), data(2));   // D's Prefix: the last set one, past the deletion
  EXPECT_EQ(data(12), data(7));   // D's Config: C's
  EXPECT_TRUE(result.ops[7].data == result.ops[8].data);
  EXPECT_TRUE(result.ops[11].data == std::vector<std::uint8_t>({'C', 0, 'O', 0, 'M', 0, 0, 0}));
}

}  // namespace
}  // namespace regfile
