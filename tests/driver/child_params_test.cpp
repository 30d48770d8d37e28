// The child parameter list: what it holds after each way of building it, what it leaves behind,
// and how ActivateChild hands it on.
#include "driver/child_params.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::Utf16Bytes;

// The same key in two encodings: the hostos setters take the narrow form, the calls under test the
// UTF-16 one. Change both together, or the tests fill one key and read another.
constexpr char kActive[] = "Drivers\\Active\\07";
constexpr char16_t kActive16[] = u"Drivers\\Active\\07";
constexpr char kDevice[] = "Drivers\\Card";

// The bytes of a number with the lowest first: 0x1234 gives 34 12 00 00.
hostos::Bytes Le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A copy of one list entry with its own name and bytes, so it can still be compared after the list
// has been freed.
struct Entry {
  std::string name;
  std::uint32_t type;
  hostos::Bytes data;
  bool operator==(const Entry& other) const {
    return name == other.name && type == other.type && data == other.data;
  }
};

// GoogleTest finds this by argument lookup and uses it in failure messages, which then show the
// name, type and bytes of an entry.
void PrintTo(const Entry& entry, std::ostream* out) {
  *out << entry.name << " type " << entry.type << " data " << hostos::Hex(entry.data);
}

// The entry expected at the end of a list. Its type is a number even where a test stores the
// device's value as binary.
Entry InterfaceType(std::uint32_t value) { return {"InterfaceType", kRegTypeNumber, Le32(value)}; }

// Tests set up the registry, call Build, compare entries, then call Free. A test may repeat this
// several times; each Build replaces list, names and entries.
class ChildParamsTest : public testsupport::HostTest {
 protected:
  // The active key's "Key" value leads to the device key, and the 8 stored there is what
  // InterfaceType(8) expects unless a test changes it.
  void SetUp() override {
    HostTest::SetUp();
    hostos::SetString(kActive, "Key", kDevice);
    hostos::SetNumber(kDevice, "InterfaceType", 8);
  }

  // Builds the list with the active key open, as Init does, and keeps what it got.
  void Build() {
    KeyHandle active = nullptr;
    ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, kActive16, 0, 0, &active), 0u);
    names = BuildChildParamList(kActive16, active, &list);
    // Closed before any entry is looked at, so the list has to hold its own copies of the data.
    CloseKey(active);
    entries.clear();
    for (u32 i = 0; i < list.count; ++i) {
      const ChildParam& param = list.entries[i];
      // At least, not exactly, the size: a value that shrinks between its size query and its read
      // leaves a block larger than the entry's size. The check comes before the copy below reads
      // param.size bytes.
      EXPECT_GE(hostos::BlockSize(param.data), param.size) << "entry " << i << " claims too much";
      entries.push_back(Entry{hostos::ToUtf8(param.name), param.type,
                              hostos::Bytes(param.data, param.data + param.size)});
    }
  }

  // Frees the list and checks that nothing it allocated is left.
  void Free() {
    // Takes names as well as the list, since the names of listed entries point into that one
    // buffer. The zero live blocks afterwards cover the buffer, the array and every entry's data
    // together.
    FreeChildParamList(&list, names);
    EXPECT_EQ(hostos::Heap().liveBlocks, 0u);
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(list.count, 0u);
  }

  ChildParamList list{nullptr, 0};
  char16_t* names = nullptr;
  std::vector<Entry> entries;
};

// Each value keeps its own type and full size: "COM3:" with its NUL is 6 units, so 12 bytes.
TEST_F(ChildParamsTest, CopiesListedValuesWithTheirOwnTypesThenInterfaceType) {
  hostos::SetMultiString(kActive, "RegenumParms", {"a", "b"});
  hostos::SetNumber(kActive, "a", 0x1234);
  hostos::SetString(kActive, "b", "COM3:");
  Build();
  EXPECT_THAT(entries,
              ElementsAre(Entry{"a", kRegTypeNumber, Le32(0x1234)},
                          Entry{"b", kRegTypeString, Utf16Bytes(std::u16string(u"COM3:") + u'\0')},
                          InterfaceType(8)));
  ASSERT_NE(names, nullptr);
  // Names are not copied one by one but point into the name buffer: "a" and its NUL take 2 units,
  // so "b" starts at names + 2.
  EXPECT_EQ(list.entries[0].name, names);
  EXPECT_EQ(list.entries[1].name, names + 2);
  // Room for the two listed names and one more for InterfaceType.
  EXPECT_EQ(hostos::BlockSize(list.entries), 3 * sizeof(ChildParam));
  Free();
}

// The walk stops at the first name it cannot read instead of skipping it, yet InterfaceType is
// still appended. The call log shows that "c" was never even queried.
TEST_F(ChildParamsTest, ListedNameWithoutValueEndsTheList) {
  hostos::SetMultiString(kActive, "RegenumParms", {"a", "missing", "c"});
  hostos::SetNumber(kActive, "a", 1);
  hostos::SetNumber(kActive, "c", 3);
  Build();
  EXPECT_THAT(entries, ElementsAre(Entry{"a", kRegTypeNumber, Le32(1)}, InterfaceType(8)));
  for (const hostos::Call& call : hostos::CallsOf("RegQueryValueEx"))
    EXPECT_NE(call.Text("name"), "c");
  Free();
}

// Four zero bytes are two NUL units. The first reads as an empty name, so the key's unnamed value
// decides whether there is an entry: none while it is absent, 77 once it is set.
TEST_F(ChildParamsTest, ListOfOnlyTheTerminatorNamesTheUnnamedValue) {
  hostos::SetValue(kActive, "RegenumParms", kRegTypeMultiString, {0, 0, 0, 0});
  Build();
  EXPECT_THAT(entries, ElementsAre(InterfaceType(8)));
  Free();

  hostos::SetNumber(kActive, "", 77);
  Build();
  EXPECT_THAT(entries, ElementsAre(Entry{"", kRegTypeNumber, Le32(77)}, InterfaceType(8)));
  Free();
}

// Two outcomes to keep apart: a value that is absent or not a multi-string still gives
// InterfaceType, while a multi-string that is too short or lacks its closing pair of NULs gives an
// empty list, without even InterfaceType.
TEST_F(ChildParamsTest, WhatRegenumParmsHoldsDecidesTheList) {
  struct Row {
    const char* name;
    std::optional<hostos::Value> regenumParms;
    std::vector<Entry> expected;
    // When set, the value shrinks to this between the size query and the read: the read returns
    // the smaller size, and the name buffer still holds the size query's bytes behind it.
    std::optional<hostos::Bytes> readAs = std::nullopt;
  };
  const std::vector<Row> rows = {
      {"none", std::nullopt, {InterfaceType(8)}},
      {"a string, not a list",
       hostos::Value{kRegTypeString, Utf16Bytes(u"a\0\0")},
       {InterfaceType(8)}},
      {"fewer than 4 bytes", hostos::Value{kRegTypeMultiString, {0, 0, 0}}, {}},
      {"no bytes", hostos::Value{kRegTypeMultiString, {}}, {}},
      {"terminators missing", hostos::Value{kRegTypeMultiString, Utf16Bytes(u"a\0b")}, {}},
      {"single terminator",
       hostos::Value{kRegTypeMultiString, Utf16Bytes(std::u16string(u"a\0", 2))},
       {}},
      {"odd byte after the pair",
       hostos::Value{kRegTypeMultiString, {'a', 0, 0, 0, 0, 0, 7}},
       {Entry{"a", kRegTypeNumber, Le32(5)}, InterfaceType(8)}},
      {"terminators in the buffer beyond the size the read returned",
       hostos::Value{kRegTypeMultiString, Utf16Bytes(std::u16string(u"a\0\0", 3))},
       {},
       Utf16Bytes(u"a")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one registry, so the list of the row before has to go first.
    hostos::DeleteValue(kActive, "RegenumParms");
    if (row.regenumParms) {
      hostos::SetValue(kActive, "RegenumParms", row.regenumParms->type, row.regenumParms->data);
    }
    hostos::SetNumber(kActive, "a", 5);
    int reads = 0;
    hostos::SetCallHook([&](const hostos::Call& call) {
      // The counter stands last in the condition so that only calls for RegenumParms advance it:
      // the first is the size query, the second the read.
      if (!row.readAs || call.op != "RegQueryValueEx" || call.Text("name") != "RegenumParms" ||
          ++reads != 2) {
        return;
      }
      // The name buffer is the block allocated after the size query.
      auto* buffer = static_cast<u8*>(hostos::BlockShownAs(hostos::CallsOf("AllocBlock").back().result));
      // Confirms that the block found is the name buffer, of the size just queried, before
      // anything is written into it.
      ASSERT_EQ(hostos::BlockSize(buffer), row.regenumParms->data.size());
      // Puts the whole list into the buffer, then shortens the value. The read replaces only the
      // "a" at the front, so the NULs behind it are leftovers, and a check that trusted the buffer
      // instead of the returned size would accept them.
      std::copy(row.regenumParms->data.begin(), row.regenumParms->data.end(), buffer);
      hostos::SetValue(kActive, "RegenumParms", kRegTypeMultiString, *row.readAs);
    });
    Build();
    // The hook refers to row and reads, which end with this pass of the loop, so it must not
    // outlive them.
    hostos::SetCallHook(nullptr);
    if (row.readAs) {
      std::uint64_t returned = 0;
      // Both the size query and the read match; the last assignment wins, which leaves the size
      // the read returned.
      for (const hostos::Call& call : hostos::CallsOf("RegQueryValueEx"))
        if (call.Text("name") == "RegenumParms") returned = call.Number("bytes");
      EXPECT_EQ(returned, row.readAs->size()) << "the read returned the smaller size";
    }
    EXPECT_THAT(entries, ElementsAreArray(row.expected));
    Free();
  }
}

// The number starts as 0xFFFFFFFF and the value's bytes are laid over it from the low end: 1, 2, 3
// give 0xFF030201. Eight bytes do not fit, so nothing is replaced. The stored type does not
// matter, as the binary rows show.
TEST_F(ChildParamsTest, InterfaceTypeIsAllBitsSetWhenUnreadableAndShortValuesReplaceLowBytes) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::uint32_t expected;
  };
  const std::vector<Row> rows = {
      {"no device key", [] { hostos::DeleteKey(kDevice); }, 0xFFFFFFFFu},
      {"no Key naming it", [] { hostos::DeleteValue(kActive, "Key"); }, 0xFFFFFFFFu},
      {"no InterfaceType", [] { hostos::DeleteValue(kDevice, "InterfaceType"); }, 0xFFFFFFFFu},
      {"8 bytes",
       [] { hostos::SetValue(kDevice, "InterfaceType", kRegTypeBinary, hostos::Bytes(8, 1)); },
       0xFFFFFFFFu},
      {"1 byte", [] { hostos::SetValue(kDevice, "InterfaceType", kRegTypeBinary, {0x05}); },
       0xFFFFFF05u},
      {"3 bytes",
       [] {
         hostos::SetValue(kDevice, "InterfaceType", kRegTypeBinary, {1, 2, 3});
       },
       0xFF030201u},
      {"read fails", [] { hostos::FailAt("RegQueryValueEx", 1, 31); }, 0xFFFFFFFFu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh registry with the values of SetUp put back, so that its setup
    // spoils exactly one thing.
    hostos::Reset();
    hostos::SetString(kActive, "Key", kDevice);
    hostos::SetNumber(kDevice, "InterfaceType", 8);
    row.setup();
    Build();
    EXPECT_THAT(entries, ElementsAre(InterfaceType(row.expected)));
    Free();
    // Neither the device key nor the active key may stay open, whichever step failed.
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
  }
}

// Pins the order of calls that the numbered faults in the next test count on. AllocBlock(6) is the
// name buffer, "a" and two NULs at 2 bytes each; the array has room for "a" and InterfaceType; the
// two blocks of 4 hold their data. The last CloseKey is the one in Build.
TEST_F(ChildParamsTest, ReadsTheDeviceKeyFirstAndClosesIt) {
  hostos::SetMultiString(kActive, "RegenumParms", {"a"});
  hostos::SetNumber(kActive, "a", 1);
  Build();
  EXPECT_THAT(
      testsupport::BriefCalls({"OpenOwnDriverKey", "RegQueryValueEx", "CloseKey", "AllocBlock"}),
      ElementsAre(
          "OpenOwnDriverKey()", "RegQueryValueEx(InterfaceType)=0", "CloseKey()=0",
          "RegQueryValueEx(RegenumParms)=0", "AllocBlock(6)", "RegQueryValueEx(RegenumParms)=0",
          "AllocBlock(" + std::to_string(2 * sizeof(ChildParam)) + ")", "RegQueryValueEx(a)=0",
          "AllocBlock(4)", "RegQueryValueEx(a)=0", "AllocBlock(4)", "CloseKey()=0"));
  Free();
}

// Every allocation and every read of the active key failing in turn: the outcome the failure table
// gives, and nothing left after FreeChildParamList.
TEST_F(ChildParamsTest, EachFailureGivesItsShorterListAndLeavesNothing) {
  // Here at counts the calls of op from 1. Allocations run: name buffer, array, a, b,
  // InterfaceType. Queries run: InterfaceType, then size and read for each of RegenumParms, a and
  // b.
  struct Row {
    const char* name;
    const char* op;
    std::size_t at;
    std::vector<Entry> expected;
  };
  const Entry a{"a", kRegTypeNumber, Le32(1)};
  const Entry b{"b", kRegTypeNumber, Le32(2)};
  // A failed size query of RegenumParms counts as having no list, but a failed read of it empties
  // the result. A failure at a listed value ends the walk there and keeps InterfaceType; only the
  // failure of its own block drops InterfaceType.
  const std::vector<Row> rows = {
      {"name buffer", "AllocBlock", 1, {}},
      {"array", "AllocBlock", 2, {}},
      {"a's block", "AllocBlock", 3, {InterfaceType(8)}},
      {"b's block", "AllocBlock", 4, {a, InterfaceType(8)}},
      {"InterfaceType's block", "AllocBlock", 5, {a, b}},
      {"InterfaceType read", "RegQueryValueEx", 1, {a, b, InterfaceType(0xFFFFFFFFu)}},
      {"size query of RegenumParms", "RegQueryValueEx", 2, {InterfaceType(8)}},
      {"read of RegenumParms", "RegQueryValueEx", 3, {}},
      {"size query of a", "RegQueryValueEx", 4, {InterfaceType(8)}},
      {"read of a", "RegQueryValueEx", 5, {InterfaceType(8)}},
      {"size query of b", "RegQueryValueEx", 6, {a, InterfaceType(8)}},
      {"read of b", "RegQueryValueEx", 7, {a, InterfaceType(8)}},
      {"device key", "OpenOwnDriverKey", 1, {a, b, InterfaceType(0xFFFFFFFFu)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetString(kActive, "Key", kDevice);
    hostos::SetNumber(kDevice, "InterfaceType", 8);
    hostos::SetMultiString(kActive, "RegenumParms", {"a", "b"});
    hostos::SetNumber(kActive, "a", 1);
    hostos::SetNumber(kActive, "b", 2);
    hostos::FailAt(row.op, row.at, std::string(row.op) == "RegQueryValueEx" ? 31 : 0);
    Build();
    // Proves that the numbered call was reached; otherwise a row could pass without its failure
    // having happened.
    EXPECT_TRUE(hostos::FaultFired());
    EXPECT_THAT(entries, ElementsAreArray(row.expected));
    Free();
  }
  // Without "RegenumParms" the one-entry array is the first allocation.
  hostos::Reset();
  hostos::SetString(kActive, "Key", kDevice);
  hostos::FailAt("AllocBlock", 1, 0);
  Build();
  // Without the array there is no place even for InterfaceType.
  EXPECT_TRUE(entries.empty());
  Free();
}

// The block is sized by the first query, 6 bytes here. Two bytes fit and the entry reports 2; ten
// do not, so the read fails and the walk ends as for a missing value.
TEST_F(ChildParamsTest, ValueThatChangesBetweenItsSizeQueryAndItsRead) {
  struct Row {
    const char* name;
    hostos::Bytes changedTo;
    std::vector<Entry> expected;
  };
  const std::vector<Row> rows = {
      {"shrinks: the entry carries the smaller size",
       {9, 8},
       {Entry{"a", kRegTypeBinary, {9, 8}}, InterfaceType(8)}},
      {"grows: the walk ends before it", hostos::Bytes(10, 7), {InterfaceType(8)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetString(kActive, "Key", kDevice);
    hostos::SetNumber(kDevice, "InterfaceType", 8);
    hostos::SetMultiString(kActive, "RegenumParms", {"a"});
    hostos::SetValue(kActive, "a", kRegTypeBinary, {1, 2, 3, 4, 5, 6});
    int readsOfA = 0;
    hostos::SetCallHook([&](const hostos::Call& call) {
      // The second query of "a" is the read, so the value changes after its block has been sized.
      if (call.op == "RegQueryValueEx" && call.Text("name") == "a" && ++readsOfA == 2) {
        hostos::SetValue(kActive, "a", kRegTypeBinary, row.changedTo);
      }
    });
    Build();
    hostos::SetCallHook(nullptr);
    EXPECT_THAT(entries, ElementsAreArray(row.expected));
    Free();
  }
}

// Keys the device manager can start: each names a library that exists.
class ActivateChildTest : public testsupport::HostTest {
 protected:
  // One key for each call in the tests, so that every start can be told apart by its path.
  void SetUp() override {
    testsupport::HostTest::SetUp();
    for (const char* key : {"K\\a", "K\\b", "K\\c", "K\\d"}) hostos::SetString(key, "Dll", "child.dll");
    hostos::AddModule("child.dll", {}, true);
  }
};

// The count decides, not the pointer: a list with an array but a count of 0 starts the device just
// as a null list does.
TEST_F(ActivateChildTest, StartsWithParametersOnlyForAListWithEntries) {
  ChildParam params[1] = {ChildParam{u"InterfaceType", nullptr, 0, kRegTypeNumber}};
  u8 data[4] = {1, 0, 0, 0};
  params[0].data = data;
  params[0].size = 4;
  ChildParamList full{params, 1};
  ChildParamList empty{nullptr, 0};
  ChildParamList emptyWithArray{params, 0};

  EXPECT_NE(ActivateChild(u"K\\a", &full), nullptr);
  EXPECT_NE(ActivateChild(u"K\\b", &empty), nullptr);
  EXPECT_NE(ActivateChild(u"K\\c", &emptyWithArray), nullptr);
  EXPECT_NE(ActivateChild(u"K\\d", nullptr), nullptr);
  EXPECT_THAT(testsupport::BriefCalls({"StartDevice", "StartDeviceWithParams"}),
              ElementsAre("StartDeviceWithParams(K\\a)", "StartDevice(K\\b)", "StartDevice(K\\c)",
                          "StartDevice(K\\d)"));
  // Starts are kept in call order, so index 0 is K\a, the only one given parameters.
  const auto& starts = hostos::Starts();
  ASSERT_EQ(starts.size(), 4u);
  ASSERT_TRUE(starts[0].params.has_value());
  ASSERT_EQ(starts[0].params->size(), 1u);
  EXPECT_EQ((*starts[0].params)[0].name, "InterfaceType");
  EXPECT_EQ((*starts[0].params)[0].data, (hostos::Bytes{1, 0, 0, 0}));
  EXPECT_EQ(hostos::CallsOf("StartDeviceWithParams")[0].Number("count"), 1u);
  EXPECT_EQ(hostos::CallsOf("StartDevice")[0].Number("context"), 0u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(starts[i].params.has_value());
}

// A failed start comes back as null, and a successful one as the very handle the platform
// recorded.
TEST_F(ActivateChildTest, ReturnsThePlatformsResultUnchanged) {
  hostos::FailStart("K\\a");
  EXPECT_EQ(ActivateChild(u"K\\a", nullptr), nullptr);
  DeviceHandle started = ActivateChild(u"K\\b", nullptr);
  EXPECT_EQ(testsupport::AsNumber(started), hostos::Starts().back().handle);
}

}  // namespace
