// A key's subkeys' values read through the key held by its node: each read gives what a read by
// the whole path gives, and a key that went while held (deleted, renamed, the registry reset) is
// found again by its path, or not at all, never read where it was.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vocabulary.h"
#include "tests/support/host_fixture.h"

namespace {

class SubkeysInHandTest : public testsupport::HostTest {};

void SetBytes(const std::string& key, const std::string& name, hostos::Bytes bytes) {
  hostos::SetValue(key, name, kRegTypeBinary, std::move(bytes));
}

TEST_F(SubkeysInHandTest, ReadsAsTheWholePathReads) {
  hostos::SetNumber("Drivers\\Bench\\A", "Order", 7);
  SetBytes("Drivers\\Bench\\A", "Two", {0x34, 0x12});
  SetBytes("Drivers\\Bench\\A", "Empty", {});
  SetBytes("Drivers\\Bench\\A", "Wide", {1, 2, 3, 4, 5});
  hostos::SetNumber("Drivers\\Bench\\Sub\\Deep", "Order", 9);
  hostos::SetNumber("Top", "Order", 3);
  struct Row {
    const char* label;
    const char* key;
    const char* subkey;
    const char* name;
    // No number is not the same as zero: a value with no bytes reads as 0, while five bytes, a
    // missing value or a missing key give nullopt.
    std::optional<std::uint64_t> number;
  };
  const Row rows[] = {
      {"a number", "Drivers\\Bench", "A", "Order", 7},
      {"the names in any case", "drivers\\BENCH", "a", "ORDER", 7},
      {"two bytes, low byte first", "Drivers\\Bench", "A", "Two", 0x1234},
      {"no bytes", "Drivers\\Bench", "A", "Empty", 0},
      {"longer than four bytes", "Drivers\\Bench", "A", "Wide", std::nullopt},
      {"no such value", "Drivers\\Bench", "A", "Missing", std::nullopt},
      {"no such subkey", "Drivers\\Bench", "B", "Order", std::nullopt},
      {"no such key", "Drivers\\None", "A", "Order", std::nullopt},
      {"a subkey's own path", "Drivers\\Bench", "Sub\\Deep", "Order", 9},
      {"an empty subkey: the key itself, by its trailing separator", "Drivers\\Bench\\A", "",
       "Order", 7},
      {"a key's path ending in a separator: no path once joined", "Drivers\\Bench\\", "A", "Order",
       std::nullopt},
      {"an empty key's path: no path once joined", "", "Top", "Order", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Made anew for each row, so the first read has no key held from the row before and the second
    // goes through whatever the first left.
    hostos::SubkeysInHand subkeys(row.key);
    EXPECT_EQ(subkeys.Number(row.subkey, row.name), row.number);
    EXPECT_EQ(subkeys.Number(row.subkey, row.name), row.number) << "read again, the key held";
  }
}

TEST_F(SubkeysInHandTest, AKeyThatWentWhileHeldIsFoundAgainByItsPath) {
  hostos::SetNumber("Drivers\\Bench\\A", "Order", 7);
  hostos::SubkeysInHand subkeys("Drivers\\Bench");
  // This read is what makes the object hold the key; without it the steps below would only test a
  // first look-up.
  ASSERT_EQ(subkeys.Number("A", "Order"), 7u);

  ASSERT_TRUE(hostos::DeleteKey("Drivers\\Bench"));
  EXPECT_FALSE(hostos::KeyExists("Drivers\\Bench")) << "a held key is still deleted";
  EXPECT_EQ(subkeys.Number("A", "Order"), std::nullopt) << "deleted";
  // A new number at each step, 8, 9, then 10, tells the key now at the path from one held earlier.
  hostos::SetNumber("Drivers\\Bench\\A", "Order", 8);
  EXPECT_EQ(subkeys.Number("A", "Order"), 8u) << "made again at its path";

  // The value 8 goes along to Drivers\Moved, so a read through the node held before would still
  // give 8 here.
  ASSERT_TRUE(hostos::RenameKey("Drivers\\Bench", "Moved"));
  EXPECT_EQ(subkeys.Number("A", "Order"), std::nullopt) << "renamed away";
  hostos::SetNumber("Drivers\\Bench\\A", "Order", 9);
  EXPECT_EQ(subkeys.Number("A", "Order"), 9u) << "another key at its path";

  hostos::Reset();
  EXPECT_EQ(subkeys.Number("A", "Order"), std::nullopt) << "the registry reset";
  hostos::SetNumber("Drivers\\Bench\\A", "Order", 10);
  EXPECT_EQ(subkeys.Number("A", "Order"), 10u) << "made again after the reset";
}

}  // namespace
