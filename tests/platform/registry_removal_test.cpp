// A key's subkeys after some of them went: the rest open by name in any letter case, enumerate in
// creation order, and the longest name reported is that of the rest. Enough subkeys that lookups
// go through the key's name index, not a scan.
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/support/host_fixture.h"

namespace {

constexpr char kParent[] = "Drivers\\Many";
constexpr int kSubkeys = 20;

std::string Name(int i) { return "Sub" + std::string(static_cast<std::size_t>(i % 3), 'x') + std::to_string(i); }

// What the driver sees: each subkey's name by EnumSubkey, in index order.
std::vector<std::string> Enumerated(KeyHandle key) {
  std::vector<std::string> names;
  for (u32 index = 0;; ++index) {
    char16_t name[64];
    u32 capacity = 64;
    if (EnumSubkey(key, index, name, &capacity, nullptr, nullptr, nullptr, nullptr) != kErrorSuccess) break;
    names.push_back(hostos::ToUtf8(name));
  }
  return names;
}

u32 LongestName(KeyHandle key) {
  u32 longest = 0;
  EXPECT_EQ(QueryKeyInfo(key, nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            kErrorSuccess);
  return longest;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

class RegistryRemovalTest : public testsupport::HostTest {};

TEST_F(RegistryRemovalTest, TheRestOpenByNameAndEnumerateInCreationOrder) {
  const std::vector<std::pair<std::string, std::vector<int>>> rows = {
      {"last first", {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8}},
      {"first first", {0, 1, 2, 3, 4, 5}},
      {"from the middle", {10, 7, 13, 9}},
      {"every other", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
      {"the longest names", {17, 14, 11}},
      {"all", {5, 0, 19, 7, 1, 2, 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
  };
  for (const auto& [label, removed] : rows) {
    SCOPED_TRACE(label);
    hostos::Reset();
    std::vector<std::string> rest;
    for (int i = 0; i < kSubkeys; ++i) {
      hostos::CreateKey(std::string(kParent) + "\\" + Name(i));
      rest.push_back(Name(i));
    }
    KeyHandle parent = testsupport::OpenKey(u"Drivers\\Many");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Enumerated(parent).size(), static_cast<std::size_t>(kSubkeys));  // lookups indexed
    for (int i : removed) {
      EXPECT_TRUE(hostos::DeleteKey(std::string(kParent) + "\\" + Upper(Name(i))));
      rest.erase(std::find(rest.begin(), rest.end(), Name(i)));
      EXPECT_EQ(Enumerated(parent), rest);
      for (int j = 0; j < kSubkeys; ++j) {
        const bool present = std::find(rest.begin(), rest.end(), Name(j)) != rest.end();
        KeyHandle child = nullptr;
        const std::u16string name = hostos::ToUtf16(j % 2 == 0 ? Upper(Name(j)) : Name(j));
        const u32 status = RegOpenKeyEx(parent, name.c_str(), 0, 0, &child);
        EXPECT_EQ(status, present ? kErrorSuccess : kErrorFileNotFound) << Name(j);
        if (status == kErrorSuccess) CloseKey(child);
      }
      std::size_t longest = 0;
      for (const std::string& name : rest) longest = std::max(longest, name.size());
      EXPECT_EQ(LongestName(parent), longest);
    }
    // A name removed comes back at the end.
    hostos::CreateKey(std::string(kParent) + "\\" + Name(removed.front()));
    rest.push_back(Name(removed.front()));
    EXPECT_EQ(Enumerated(parent), rest);
    KeyHandle back = nullptr;
    EXPECT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(Name(removed.front())).c_str(), 0, 0, &back),
              kErrorSuccess);
    CloseKey(back);
    CloseKey(parent);
    hostos::DeleteKey("Drivers");
  }
}

}  // namespace
