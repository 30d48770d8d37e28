// A key's subkeys and values after some of them went or changed: the rest open by name in any
// letter case, subkeys enumerate in creation order, the longest name reported is that of the rest,
// and values read back as they were written. Enough of them that lookups go through the key's
// name index, not a scan.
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

namespace {

hostos::Bytes Pattern(std::size_t size, std::uint8_t seed) {
  hostos::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// What the driver reads back through its own call.
hostos::Bytes Queried(KeyHandle key, const char16_t* name) {
  u8 data[256];
  u32 size = sizeof data;
  u32 type = 0;
  EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, data, &size), kErrorSuccess);
  return hostos::Bytes(data, data + size);
}

// Values of every size around the few bytes a value keeps in itself, replaced by smaller and
// larger ones, and values removed from a key with more of them than a scan looks through.
TEST_F(RegistryRemovalTest, ValuesKeepTheirBytesWhateverTheirSizeAndTheirNeighbours) {
  const std::vector<std::size_t> sizes = {0, 1, 4, 11, 12, 13, 15, 16, 19, 20, 21, 24, 48, 255};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    hostos::SetValue("Drivers\\Values", "v" + std::to_string(i), kRegTypeBinary,
                     Pattern(sizes[i], static_cast<std::uint8_t>(i)));
  }
  // Each replaced by the size on the other side of it.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    hostos::SetValue("Drivers\\Values", "V" + std::to_string(i), kRegTypeBinary,
                     Pattern(sizes[sizes.size() - 1 - i], static_cast<std::uint8_t>(100 + i)));
  }
  for (std::size_t removed : {std::size_t{3}, std::size_t{0}, std::size_t{10}}) {
    EXPECT_TRUE(hostos::DeleteValue("Drivers\\Values", "v" + std::to_string(removed)));
  }
  KeyHandle key = testsupport::OpenKey(u"Drivers\\Values");
  ASSERT_NE(key, nullptr);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "v" + std::to_string(i);
    const bool removed = i == 3 || i == 0 || i == 10;
    EXPECT_EQ(hostos::GetValue("Drivers\\Values", name).has_value(), !removed);
    if (removed) continue;
    const hostos::Bytes expected = Pattern(sizes[sizes.size() - 1 - i], static_cast<std::uint8_t>(100 + i));
    EXPECT_EQ(hostos::GetValue("Drivers\\Values", name)->data, expected);
    EXPECT_EQ(Queried(key, hostos::ToUtf16(name).c_str()), expected);
  }
  CloseKey(key);
  hostos::DeleteKey("Drivers");
}

}  // namespace

namespace {

// Values kept where their owner holds them (as the importer's are): they read back as given,
// from the driver's calls too, short and long; a value set again or deleted, a key deleted and
// a reset leave the owner's bytes to it (under the sanitizers a registry freeing them stops the
// test).
class InPlace : public testsupport::HostTest {};

TEST_F(InPlace, ValuesReadBackAndTheOwnersBytesStayItsOwn) {
  const std::vector<std::uint8_t> shortBytes = {1, 2, 3, 4};
  const std::vector<std::uint8_t> longBytes(300, 0x5A);
  hostos::SetValueInPlace("Drivers\\Kept", "Short", kRegTypeBinary, shortBytes.data(),
                          shortBytes.size());
  hostos::SetValueInPlace("Drivers\\Kept", "Long", kRegTypeBinary, longBytes.data(),
                          longBytes.size());
  hostos::SetValueInPlace("Drivers\\Kept", "Again", kRegTypeBinary, longBytes.data(),
                          longBytes.size());
  hostos::SetValueInPlace("Drivers\\Kept\\Sub", "Gone", kRegTypeBinary, longBytes.data(),
                          longBytes.size());
  EXPECT_EQ(hostos::GetValue("Drivers\\Kept", "Short")->data, shortBytes);
  EXPECT_EQ(hostos::GetValue("Drivers\\Kept", "Long")->data, longBytes);

  KeyHandle key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\Kept", 0, 0, &key), kErrorSuccess);
  std::vector<u8> read(400);
  u32 size = static_cast<u32>(read.size());
  u32 type = 0;
  ASSERT_EQ(RegQueryValueEx(key, u"Long", nullptr, &type, read.data(), &size), kErrorSuccess);
  read.resize(size);
  EXPECT_EQ(read, longBytes);
  CloseKey(key);

  hostos::SetNumber("Drivers\\Kept", "Again", 7);
  EXPECT_TRUE(hostos::DeleteValue("Drivers\\Kept", "Long"));
  EXPECT_TRUE(hostos::DeleteKey("Drivers\\Kept\\Sub"));
  EXPECT_EQ(hostos::GetValue("Drivers\\Kept", "Again")->data, (hostos::Bytes{7, 0, 0, 0}));
  hostos::Reset();
  EXPECT_EQ(longBytes, std::vector<std::uint8_t>(300, 0x5A));
}

}  // namespace

namespace {

// Keys deleted while handles are open on them or on keys below them: every such handle answers
// kErrorKeyDeleted and still closes once; a key made again under the same path is a new key.
TEST_F(RegistryRemovalTest, HandlesOnDeletedKeysAnswerKeyDeletedAndCloseOnce) {
  struct Case {
    const char* label;
    const char* deleted;  // the path removed while Drivers\Gone\Inner is open twice
  };
  const Case cases[] = {
      {"the key itself", "Drivers\\Gone\\Inner"},
      {"its parent", "Drivers\\Gone"},
      {"an ancestor two up", "Drivers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hostos::Reset();
    hostos::SetNumber("Drivers\\Gone\\Inner\\Below", "Order", 1);
    hostos::SetNumber("Drivers\\Gone\\Inner", "Order", 2);
    KeyHandle first = testsupport::OpenKey(u"Drivers\\Gone\\Inner");
    KeyHandle second = testsupport::OpenKey(u"Drivers\\Gone\\Inner");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(hostos::DeleteKey(c.deleted));
    for (KeyHandle key : {first, second}) {
      u32 size = 4;
      u8 data[4];
      EXPECT_EQ(RegQueryValueEx(key, u"Order", nullptr, nullptr, data, &size), kErrorKeyDeleted);
      char16_t name[16];
      u32 capacity = 16;
      EXPECT_EQ(EnumSubkey(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr), kErrorKeyDeleted);
      KeyHandle below = nullptr;
      EXPECT_EQ(RegOpenKeyEx(key, u"Below", 0, 0, &below), kErrorKeyDeleted);
    }
    EXPECT_EQ(CloseKey(first), kErrorSuccess);
    EXPECT_EQ(CloseKey(first), kErrorInvalidHandle);
    // The same path made again is a new key, and the handle still open is not on it.
    hostos::SetNumber("Drivers\\Gone\\Inner", "Order", 3);
    KeyHandle again = testsupport::OpenKey(u"Drivers\\Gone\\Inner");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Queried(again, u"Order"), (hostos::Bytes{3, 0, 0, 0}));
    u32 size = 4;
    u8 data[4];
    EXPECT_EQ(RegQueryValueEx(second, u"Order", nullptr, nullptr, data, &size), kErrorKeyDeleted);
    EXPECT_EQ(CloseKey(second), kErrorSuccess);
    EXPECT_EQ(CloseKey(again), kErrorSuccess);
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
  }
}

}  // namespace

namespace {

// Names of every length around the room a name has in itself, for keys and values, under keys
// with few subkeys (scanned) and many (indexed): each enumerates as written, opens and reads back
// in another letter case, and keeps doing so after a rename to a longer or a shorter name.
TEST_F(RegistryRemovalTest, NamesOfEveryLengthEnumerateOpenAndRenameAsWritten) {
  auto nameOf = [](std::size_t length, char fill) {
    std::string name = std::to_string(length) + "_";
    name.resize(length, fill);
    return name.substr(0, length);
  };
  for (std::size_t subkeys : {std::size_t{5}, std::size_t{40}}) {
    SCOPED_TRACE(subkeys);
    hostos::Reset();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < subkeys; ++i) {
      const std::string name = nameOf(i + 1, static_cast<char>('a' + static_cast<int>(i % 26)));
      names.push_back(name);
      hostos::SetNumber(std::string(kParent) + "\\" + name, nameOf(i + 1, 'v'),
                        static_cast<std::uint32_t>(i));
    }
    KeyHandle parent = testsupport::OpenKey(u"Drivers\\Many");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Enumerated(parent), names);
    EXPECT_EQ(LongestName(parent), subkeys);
    for (std::size_t i = 0; i < subkeys; ++i) {
      KeyHandle child = nullptr;
      ASSERT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(Upper(names[i])).c_str(), 0, 0, &child),
                kErrorSuccess)
          << names[i];
      const std::u16string value = hostos::ToUtf16(Upper(nameOf(i + 1, 'v')));
      EXPECT_EQ(Queried(child, value.c_str()),
                (hostos::Bytes{static_cast<std::uint8_t>(i), 0, 0, 0}));
      CloseKey(child);
    }
    // Short to long, long to short, and a name taken by a sibling refused.
    const std::string longName = nameOf(33, 'L');
    ASSERT_TRUE(hostos::RenameKey(std::string(kParent) + "\\" + names[0], longName));
    ASSERT_TRUE(hostos::RenameKey(std::string(kParent) + "\\" + names[subkeys - 1], "S"));
    EXPECT_FALSE(hostos::RenameKey(std::string(kParent) + "\\" + names[1], Upper(longName)));
    const std::vector<std::string> before = names;
    names.front() = longName;
    names.back() = "S";
    EXPECT_EQ(Enumerated(parent), names);
    for (const std::string& name : {longName, std::string("s"), names[1]}) {
      KeyHandle child = nullptr;
      EXPECT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(name).c_str(), 0, 0, &child), kErrorSuccess)
          << name;
      CloseKey(child);
    }
    for (const std::string& gone : {before.front(), before.back()}) {
      EXPECT_FALSE(hostos::KeyExists(std::string(kParent) + "\\" + gone)) << gone;
    }
    EXPECT_EQ(LongestName(parent), std::max<std::size_t>(33, subkeys - 1));
    CloseKey(parent);
  }
}

}  // namespace

namespace {

u32 LongestValueName(KeyHandle key) {
  u32 longest = 0;
  EXPECT_EQ(QueryKeyInfo(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest, nullptr, nullptr, nullptr),
            kErrorSuccess);
  return longest;
}

// One value name in many keys, spelt differently in each: every key keeps its own value under it,
// found in any letter case; setting it again in another spelling replaces that key's value alone,
// and deleting it from one key leaves the others theirs. A name no key has is not found anywhere.
TEST_F(RegistryRemovalTest, AValueNameSharedByKeysInAnyCaseKeepsEachKeysOwnValue) {
  const std::vector<std::string> spellings = {"Dll", "DLL", "dll", "dLl"};
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    const std::string key = "Drivers\\Shared\\k" + std::to_string(i);
    hostos::SetNumber(key, spellings[i], static_cast<std::uint32_t>(i));
    for (int extra = 0; extra < 12; ++extra) {  // past a scan of the key's values for some keys
      if (i % 2 == 1) hostos::SetNumber(key, "Extra" + std::to_string(extra), 0);
    }
  }
  hostos::SetNumber("Drivers\\Shared\\k2", "DLL", 20);
  EXPECT_TRUE(hostos::DeleteValue("Drivers\\Shared\\k3", "dll"));
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string key = "Drivers\\Shared\\k" + std::to_string(i);
    KeyHandle handle = testsupport::OpenKey(hostos::ToUtf16(key).c_str());
    ASSERT_NE(handle, nullptr);
    u8 data[4];
    u32 size = sizeof data;
    const u32 status = RegQueryValueEx(handle, u"DlL", nullptr, nullptr, data, &size);
    if (i == 3) {
      EXPECT_EQ(status, kErrorFileNotFound);
    } else {
      EXPECT_EQ(status, kErrorSuccess);
      EXPECT_EQ(data[0], i == 2 ? 20 : i);
    }
    EXPECT_EQ(RegQueryValueEx(handle, u"Dl", nullptr, nullptr, data, &size), kErrorFileNotFound);
    EXPECT_EQ(RegQueryValueEx(handle, u"NeverSet", nullptr, nullptr, data, &size),
              kErrorFileNotFound);
    EXPECT_EQ(LongestValueName(handle), i % 2 == 1 ? 7u : 3u);
    CloseKey(handle);
  }
}

}  // namespace

namespace {

// Names that differ in one unit only, at every place of names of every length up to a few times
// the units compared at once: each opens as itself and in the other letter case, and a name one
// unit away from all of them opens none.
TEST_F(RegistryRemovalTest, NamesOneUnitApartAreToldApartAtEveryPlace) {
  for (std::size_t length = 1; length <= 13; ++length) {
    SCOPED_TRACE(length);
    hostos::Reset();
    const std::string base(length, 'a');
    std::vector<std::string> names = {base};
    for (std::size_t at = 0; at < length; ++at) {
      std::string name = base;
      name[at] = 'b';
      names.push_back(name);
    }
    for (const std::string& name : names)
      hostos::SetNumber(std::string(kParent) + "\\" + name, "Order", 1);
    KeyHandle parent = testsupport::OpenKey(u"Drivers\\Many");
    ASSERT_NE(parent, nullptr);
    for (const std::string& name : names) {
      for (const std::string& asked : {name, Upper(name)}) {
        KeyHandle child = nullptr;
        EXPECT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(asked).c_str(), 0, 0, &child), kErrorSuccess)
            << asked;
        CloseKey(child);
      }
    }
    for (std::size_t at = 0; at < length; ++at) {
      std::string absent = base;
      absent[at] = 'c';
      // Enumerated just before, the base name is compared with the one asked for as it is.
      char16_t enumerated[32];
      u32 capacity = 32;
      ASSERT_EQ(EnumSubkey(parent, 0, enumerated, &capacity, nullptr, nullptr, nullptr, nullptr),
                kErrorSuccess);
      KeyHandle child = nullptr;
      EXPECT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(absent).c_str(), 0, 0, &child),
                kErrorFileNotFound)
          << absent;
    }
    CloseKey(parent);
  }
}

}  // namespace

namespace {

// Names that end in digits: told apart by every digit and by how many there are (leading zeros
// and digits beyond the ninth from the end included), in a key with enough of them that lookups
// go through its name index, with runs of consecutive numbers and single ones among them; and
// still after some of them go, by number order or against it.
TEST_F(RegistryRemovalTest, NamesEndingInNumbersAreToldApartByEveryDigit) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Dev" + std::to_string(i));
  for (int i = 0; i < 100; i += 7) names.push_back("Dev0" + std::to_string(i));
  const std::vector<std::string> singles = {"1",
                                            "01",
                                            "001",
                                            "7",
                                            "15",
                                            "16",
                                            "Dev",
                                            "dev1x",
                                            "Dev1_1",
                                            "123456789",
                                            "0123456789",
                                            "1123456789",
                                            "2123456789",
                                            "Dev99999999",
                                            "Dev999999999",
                                            "Dev1000000000",
                                            "Dev4294967295",
                                            "Dev4294967296"};
  names.insert(names.end(), singles.begin(), singles.end());
  const std::vector<std::string> absent = {
      "Dev40",     "Dev000",        "Dev0000", "0001",   "8",
      "17",        "Dev99",         "Dev1_2",  "Dev010", "3123456789",
      "023456789", "Dev0999999999", "Dev0100", "Dev+1",  "Dev 1",
      "Dev-1",     "Dev19999999999"};
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> rows = {
      {"none removed", {}},
      {"in number order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"against it", {39, 38, 37, 36, 35, 34, 33, 32, 31, 30}},
      {"singles", {40, 55, 56, 60, 61, 62, 63}},
  };
  for (const auto& [label, removed] : rows) {
    SCOPED_TRACE(label);
    hostos::Reset();
    for (std::size_t i = 0; i < names.size(); ++i) {
      hostos::SetNumber(std::string(kParent) + "\\" + names[i], "Id",
                        static_cast<std::uint32_t>(i));
    }
    std::vector<std::string> rest = names;
    for (std::size_t i : removed) {
      ASSERT_TRUE(hostos::DeleteKey(std::string(kParent) + "\\" + names[i])) << names[i];
      rest.erase(std::find(rest.begin(), rest.end(), names[i]));
    }
    KeyHandle parent = testsupport::OpenKey(u"Drivers\\Many");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Enumerated(parent), rest);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool present = std::find(rest.begin(), rest.end(), names[i]) != rest.end();
      KeyHandle child = nullptr;
      const u32 status =
          RegOpenKeyEx(parent, hostos::ToUtf16(Upper(names[i])).c_str(), 0, 0, &child);
      ASSERT_EQ(status, present ? kErrorSuccess : kErrorFileNotFound) << names[i];
      if (!present) continue;
      EXPECT_EQ(Queried(child, u"Id"), (hostos::Bytes{static_cast<std::uint8_t>(i), 0, 0, 0}))
          << names[i];
      CloseKey(child);
    }
    for (const std::string& name : absent) {
      KeyHandle child = nullptr;
      EXPECT_EQ(RegOpenKeyEx(parent, hostos::ToUtf16(name).c_str(), 0, 0, &child),
                kErrorFileNotFound)
          << name;
      EXPECT_FALSE(hostos::KeyExists(std::string(kParent) + "\\" + name)) << name;
    }
    CloseKey(parent);
  }
}

}  // namespace
