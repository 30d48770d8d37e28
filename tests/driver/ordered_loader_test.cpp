// The ordered loader, pinned by its call sequences.
#include "driver/ordered_loader.h"

#include <gmock/gmock.h>

#include "driver/exports.h"
#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::AsNumber;
using testsupport::BriefCalls;
using testsupport::RecordingActivate;
using testsupport::RecordingDeactivate;

constexpr char kKey[] = "Drivers\\Card";
constexpr char16_t kKey16[] = u"Drivers\\Card";

// Full path of a child in the same spelling the call records use, so it serves both to set up the
// registry and to state the expected keys.
std::string Child(const std::string& name) { return std::string(kKey) + "\\" + name; }

// Creates a child without an "Entry" value, which is what makes the loader hand it to the activate
// operation. With std::nullopt the key exists but has no "Order", and the child then starts in the
// last pass.
void AddDevice(const std::string& name, std::optional<std::uint32_t> order) {
  hostos::CreateKey(Child(name));
  if (order) hostos::SetNumber(Child(name), "Order", *order);
}

// Creates a child with an "Entry" value, which makes it a library child. An empty dll or a flags
// of std::nullopt leaves that value out of the registry altogether, which is not the same as
// storing an empty string or zero.
void AddLibrary(const std::string& name, std::uint32_t order, std::optional<std::uint32_t> flags,
                const std::string& dll = "child.dll", const std::string& entry = "ChildInit") {
  hostos::SetNumber(Child(name), "Order", order);
  hostos::SetString(Child(name), "Entry", entry);
  if (!dll.empty()) hostos::SetString(Child(name), "Dll", dll);
  if (flags) hostos::SetNumber(Child(name), "Flags", *flags);
}

// The entry is a recording one, so a library start shows up as an "Entry" call in the same log as
// the activations. Without this module a load of child.dll finds nothing.
void AddChildModule() {
  hostos::AddModule("child.dll",
                    {{"ChildInit", reinterpret_cast<EntryAddress>(
                                       hostos::RecordingEntry("child.dll", "ChildInit"))}});
}

// Copies the first count slots that follow the list header. Call it before Deinit, which frees the
// block the slots live in.
std::vector<DeviceHandle> SlotsOf(ActivationList* list) {
  return std::vector<DeviceHandle>(ActivationSlots(list), ActivationSlots(list) + list->count);
}

// Device starts and library starts are merged in the order they happened; both kinds of call
// record the child's path under "key".
std::vector<std::string> StartedKeys() {
  std::vector<std::string> keys;
  for (const hostos::Call& call : hostos::Calls()) {
    if (call.op == "Activate" || call.op == "Entry") keys.push_back(call.Text("key"));
  }
  return keys;
}

// The indices of all walks in one row: a return to 0 marks the start of a new pass, and an index
// equal to the number of subkeys is the call that found no more items.
std::vector<std::uint64_t> EnumeratedIndices() {
  std::vector<std::uint64_t> indices;
  for (const hostos::Call& call : hostos::CallsOf("EnumSubkey"))
    indices.push_back(call.Number("index"));
  return indices;
}

ActivationList* Load(const char16_t* path = kKey16, void* params = nullptr) {
  return LoadOrderedChildren(path, RecordingActivate, RecordingDeactivate, params);
}

class OrderedLoaderTest : public testsupport::HostTest {};

// With no subkeys reported by the query, the loader still returns a list, but its block is the
// bare header and no walk is made.
TEST_F(OrderedLoaderTest, KeyWithoutSubkeysGivesEmptyListWithoutEnumerating) {
  hostos::CreateKey(kKey);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(hostos::BlockSize(list), sizeof(ActivationList));
  // The log is read before Deinit, so the freeing of the block is not part of the expected
  // sequence.
  EXPECT_THAT(
      BriefCalls(),
      ElementsAre("RegOpenKeyEx(Drivers\\Card)=0", "QueryKeyInfo()=0",
                  "AllocBlock(" + std::to_string(sizeof(ActivationList)) + ")", "CloseKey()=0"));
  Deinit(list);
}

// Result 2 is the system's file-not-found code. There is no CloseKey because no key was opened.
TEST_F(OrderedLoaderTest, MissingKeyGivesNullAndAllocatesNothing) {
  EXPECT_EQ(Load(), nullptr);
  EXPECT_THAT(BriefCalls(), ElementsAre("RegOpenKeyEx(Drivers\\Card)=2"));
}

// The load ends as soon as the children handled equal the number of subkeys the query reported.
// Here that is the third activation, so there is no EnumSubkey(3) that would return no more items.
TEST_F(OrderedLoaderTest, ThreeChildrenOfOrderZeroEndRightAfterTheThirdActivation) {
  for (const char* name : {"a", "b", "c"}) AddDevice(name, 0);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> expected = {
      "RegOpenKeyEx(Drivers\\Card)=0", "QueryKeyInfo()=0",
      "AllocBlock(" + std::to_string(sizeof(ActivationList) + 3 * sizeof(DeviceHandle)) + ")"};
  int index = 0;
  for (const char* name : {"a", "b", "c"}) {
    // Each child is opened by its bare name, relative to the parent key. "Entry" giving 2 (not
    // found) is what selects activation, and the child key stays open until the activation has
    // returned.
    expected.insert(expected.end(),
                    {"EnumSubkey(" + std::to_string(index++) + ")=0",
                     std::string("RegOpenKeyEx(") + name + ")=0", "RegQueryValueEx(Order)=0",
                     "RegQueryValueEx(Entry)=2", "Activate(" + Child(name) + ")", "CloseKey()=0"});
  }
  expected.push_back("CloseKey()=0");
  EXPECT_THAT(BriefCalls(), ElementsAreArray(expected));
  EXPECT_EQ(list->count, 3u);
  // The recording activation hands out 0x101, 0x102 and so on by call number, so the slot contents
  // also prove the order in which they were filled.
  EXPECT_EQ(SlotsOf(list),
            (std::vector<DeviceHandle>{testsupport::AsDevice(0x101), testsupport::AsDevice(0x102),
                                       testsupport::AsDevice(0x103)}));
  EXPECT_EQ(list->activate, &RecordingActivate);
  EXPECT_EQ(list->deactivate, &RecordingDeactivate);
  Deinit(list);
}

// The passes run at levels 0, 7, 254 and the last one. A pass goes straight to the next order
// present, so no walk is spent on the levels between 7 and 254. The last pass takes the missing
// order, 300 and 0xFFFFFFFF together, in enumeration order and not by value.
TEST_F(OrderedLoaderTest, OrdersStartLevelByLevelWithHighOrdersInTheLastPass) {
  AddDevice("a", 7);
  AddDevice("b", std::nullopt);
  AddDevice("c", 0);
  AddDevice("d", 300);
  AddDevice("e", 0xFFFFFFFFu);
  AddDevice("f", 254);  // the last level below the last pass
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(),
              ElementsAre(Child("c"), Child("a"), Child("f"), Child("b"), Child("d"), Child("e")));
  // Four walks; the last ends at the sixth start, before the no-more-items result.
  EXPECT_THAT(EnumeratedIndices(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3,
                                               4, 5, 6, 0, 1, 2, 3, 4));
  EXPECT_EQ(list->count, 6u);
  Deinit(list);
}

// Within one level the children start as the registry enumerates them, not by name: here the
// emulated registry's creation order, which is not alphabetical.
TEST_F(OrderedLoaderTest, EqualOrdersStartInEnumerationOrder) {
  AddDevice("zeta", 1);
  AddDevice("alpha", 1);
  AddDevice("mid", 0);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(), ElementsAre(Child("mid"), Child("zeta"), Child("alpha")));
  Deinit(list);
}

// The name buffer holds 16 units including the NUL, so a name of 16 does not fit and gives 234
// (more data). The first pass counts it as handled. When "x" starts in the second pass the count
// reaches 2 of 2, and the load ends without asking for index 2 again.
TEST_F(OrderedLoaderTest, NameOfSixteenUnitsIsNeverHandledButCountsInTheFirstPass) {
  AddDevice("abcdefghijklmnop", 0);
  AddDevice("x", 5);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(), ElementsAre(Child("x")));
  EXPECT_THAT(BriefCalls({"EnumSubkey"}),
              ElementsAre("EnumSubkey(0)=234", "EnumSubkey(1)=0", "EnumSubkey(2)=259",
                          "EnumSubkey(0)=234", "EnumSubkey(1)=0"));
  for (const hostos::Call& call : hostos::CallsOf("EnumSubkey"))
    EXPECT_EQ(call.Number("capacity"), 16u);
  Deinit(list);
}

// The skipped library is not counted as handled. After "dev" starts the count is 1 of 2, so the
// second walk goes on to index 2 and finds no more items; the load ends because no higher level is
// left.
TEST_F(OrderedLoaderTest, EntryWithoutDllIsSkippedAndTheLoadGoesOnToTheHighestLevel) {
  AddLibrary("lib", 0, std::nullopt, "");
  AddDevice("dev", 3);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(), ElementsAre(Child("dev")));
  EXPECT_THAT(EnumeratedIndices(), ElementsAre(0, 1, 2, 0, 1, 2));
  EXPECT_EQ(hostos::CallCount("LoadModule") + hostos::CallCount("LoadDriverModule"), 0u);
  EXPECT_EQ(list->count, 1u);
  Deinit(list);
}

struct LibraryCase {
  const char* name;
  std::optional<std::uint32_t> flags;
  std::string dll;
  std::string entry;
  std::vector<std::string> calls;  // module calls and the entry, in order
  // References left on child.dll after the load: 1 when the module stays loaded, 0 when it was
  // released or never loaded.
  std::size_t refCountAfter;
};

// GoogleTest finds this overload by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class LibraryChildTest : public testsupport::HostTest,
                         public ::testing::WithParamInterface<LibraryCase> {};

// The reference count is read before Deinit, so it shows what the load alone left behind.
TEST_P(LibraryChildTest, LoadsCallsAndReleasesAsTheFlagsSay) {
  const LibraryCase& c = GetParam();
  AddChildModule();
  AddLibrary("lib", 0, c.flags, c.dll, c.entry);
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(BriefCalls({"LoadModule", "LoadDriverModule", "FindEntry", "Entry", "FreeModule"}),
              ElementsAreArray(c.calls));
  EXPECT_EQ(hostos::Module("child.dll").refCount, c.refCountAfter);
  EXPECT_EQ(list->count, 0u) << "library children leave no slot";
  Deinit(list);
}

// Becomes part of the test's name, so each row's name must be unique and contain only letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<LibraryCase>& row) { return row.param.name; }

const std::string kEntryCall = "Entry(" + Child("lib") + ")";

INSTANTIATE_TEST_SUITE_P(
    Flags, LibraryChildTest,
    ::testing::Values(
        LibraryCase{"NoFlags",
                    std::nullopt,
                    "child.dll",
                    "ChildInit",
                    {"LoadDriverModule(child.dll)", "FindEntry(ChildInit)", kEntryCall},
                    1},
        LibraryCase{"FreeAndLoadModule",
                    0x3,
                    "child.dll",
                    "ChildInit",
                    {"LoadModule(child.dll)", "FindEntry(ChildInit)", kEntryCall, "FreeModule()"},
                    0},
        LibraryCase{
            "FreeOnly",
            0x1,
            "child.dll",
            "ChildInit",
            {"LoadDriverModule(child.dll)", "FindEntry(ChildInit)", kEntryCall, "FreeModule()"},
            0},
        LibraryCase{"Skip", 0x4, "child.dll", "ChildInit", {}, 0},
        LibraryCase{"SkipWinsOverOthers", 0x7, "child.dll", "ChildInit", {}, 0},
        LibraryCase{"OtherBitsMeanNothing",
                    0xFFF0,
                    "child.dll",
                    "ChildInit",
                    {"LoadDriverModule(child.dll)", "FindEntry(ChildInit)", kEntryCall},
                    1},
        LibraryCase{"LibraryMissing",
                    std::nullopt,
                    "absent.dll",
                    "ChildInit",
                    {"LoadDriverModule(absent.dll)"},
                    0},
        LibraryCase{"NoSuchExport",
                    0x2,
                    "child.dll",
                    "Other",
                    {"LoadModule(child.dll)", "FindEntry(Other)", "FreeModule()"},
                    0}),
    CaseName);

// The loader's buffer for "Entry" takes 128 bytes, that is 64 units with the NUL. 63 units and a
// NUL make 63 * 2 + 2 = 128 and fit; one unit more makes 130. A value that cannot be read counts
// as no entry at all, so the child is activated and takes a slot.
TEST_F(OrderedLoaderTest, EntryThatDoesNotFitItsBufferMakesADeviceChild) {
  struct Row {
    const char* name;
    hostos::Bytes entry;
    bool library;
  };
  // Builds little-endian UTF-16 bytes: each unit is 'E' followed by a zero byte, and the optional
  // NUL is two zero bytes.
  auto units = [](std::size_t count, bool terminated) {
    hostos::Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {'E', 0});
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  const Row rows[] = {
      {"63 units and NUL fill 128 bytes", units(63, true), true},
      {"64 units and NUL are 130 bytes", units(64, true), false},
      {"128 bytes without NUL", units(64, false), false},
      {"short value without NUL", units(3, false), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the previous row's calls and registry; the call counts below would otherwise add up
    // over the rows.
    hostos::Reset();
    AddChildModule();
    AddLibrary("lib", 0, 0x2, "child.dll", "x");
    // Replaces the placeholder "x" that AddLibrary stored, since only raw bytes can express a
    // value without its NUL.
    hostos::SetValue(Child("lib"), "Entry", kRegTypeString, row.entry);
    ActivationList* list = Load();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(hostos::CallCount("LoadModule"), row.library ? 1u : 0u);
    EXPECT_EQ(list->count, row.library ? 0u : 1u);
    if (row.library) {
      const std::string asked = hostos::CallsOf("FindEntry").at(0).Text("name");
      // A name made up of nothing but 'E' shows that no stray units followed a value stored
      // without a NUL.
      EXPECT_EQ(asked, std::string(asked.size(), 'E'));
      EXPECT_LE(asked.size(), 63u);
    }
    Deinit(list);
  }
}

// Resulting orders: "empty" 0, "early" 1, "late" 2 from its single byte. The eight zero bytes of
// "last" do not fit a number, so it goes to the last pass and not to level 0. The two-byte "Flags"
// of "lib" reads as 4, the skip bit, hence no module call at all.
TEST_F(OrderedLoaderTest, ShortNumbersFillTheLowBytesAndLongOnesAreUnreadable) {
  hostos::CreateKey(Child("last"));
  hostos::SetValue(Child("last"), "Order", kRegTypeBinary, {0, 0, 0, 0, 0, 0, 0, 0});
  hostos::CreateKey(Child("late"));
  hostos::SetValue(Child("late"), "Order", kRegTypeBinary, {0x02});
  AddDevice("early", 1);
  AddLibrary("lib", 0, std::nullopt);
  hostos::SetValue(Child("lib"), "Flags", kRegTypeBinary, {0x04, 0x00});
  hostos::CreateKey(Child("empty"));  // an "Order" of no bytes is order 0
  hostos::SetValue(Child("empty"), "Order", kRegTypeBinary, {});
  AddChildModule();
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(),
              ElementsAre(Child("empty"), Child("early"), Child("late"), Child("last")));
  EXPECT_EQ(hostos::CallCount("LoadDriverModule") + hostos::CallCount("LoadModule"), 0u);
  Deinit(list);
}

TEST_F(OrderedLoaderTest, ActivationReturningZeroIsStoredAndCounted) {
  for (const char* name : {"a", "b", "c"}) AddDevice(name, 0);
  // The number counts activations from 1, so the second child gets zero while its neighbours get
  // 0x201 and 0x203.
  testsupport::activateResult = [](const std::string&, int number) -> std::uintptr_t {
    return number == 2 ? 0 : 0x200u + static_cast<unsigned>(number);
  };
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(SlotsOf(list), (std::vector<DeviceHandle>{testsupport::AsDevice(0x201), nullptr,
                                                      testsupport::AsDevice(0x203)}));
  EXPECT_EQ(Deinit(list), 0u);
  // 515 is 0x203 and 513 is 0x201: stopping runs from the last slot to the first, and the null
  // slot gets no call.
  EXPECT_THAT(BriefCalls({"Deactivate", "FreeBlock"}),
              ElementsAre("Deactivate(515)", "Deactivate(513)", "FreeBlock()"));
}

// The child's path is the given path, a separator and the name, joined without looking at how the
// given path ends.
TEST_F(OrderedLoaderTest, PathEndingInSeparatorGivesTwoSeparatorsInARow) {
  AddDevice("a", 0);
  ActivationList* list = Load(u"Drivers\\Card\\");
  ASSERT_NE(list, nullptr);
  EXPECT_THAT(StartedKeys(), ElementsAre("Drivers\\Card\\\\a"));
  Deinit(list);
}

// The address of a local serves as a value that can be recognised; it is compared as a number and
// not read through.
TEST_F(OrderedLoaderTest, ParameterListIsHandedOnUnchanged) {
  AddDevice("a", 0);
  int marker = 0;
  ActivationList* list = Load(kKey16, &marker);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(hostos::CallsOf("Activate").at(0).Number("params"), AsNumber(&marker));
  Deinit(list);
}

// Each row stops at the failing step, and the parent key is closed whenever it had been opened. A
// "!" in the log marks a result forced by FailAt.
TEST_F(OrderedLoaderTest, FailuresBeforeTheFirstEnumerationFailTheLoad) {
  struct Row {
    const char* op;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"RegOpenKeyEx", {"RegOpenKeyEx(Drivers\\Card)=5!"}},
      {"QueryKeyInfo", {"RegOpenKeyEx(Drivers\\Card)=0", "QueryKeyInfo()=5!", "CloseKey()=0"}},
      {"AllocBlock",
       {"RegOpenKeyEx(Drivers\\Card)=0", "QueryKeyInfo()=0",
        "AllocBlock(" + std::to_string(sizeof(ActivationList) + sizeof(DeviceHandle)) + ")!",
        "CloseKey()=0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    hostos::Reset();
    AddDevice("a", 0);
    // AllocBlock returns a pointer, so its failure is a zero result; the registry calls fail with
    // error code 5.
    hostos::FailAt(row.op, 1, std::string(row.op) == "AllocBlock" ? 0 : 5);
    EXPECT_EQ(Load(), nullptr);
    EXPECT_THAT(BriefCalls(), ElementsAreArray(row.calls));
  }
}

TEST_F(OrderedLoaderTest, FailuresAtOneSubkeyAffectThatSubkeyAlone) {
  struct Row {
    const char* name;
    const char* op;
    // Which call of that op fails, counted from 1 after the reset. For RegOpenKeyEx the first is
    // the parent key and the second is "a", so the third is "b".
    std::size_t at;
    std::vector<std::string> started;
    std::vector<std::uint64_t> indices;
  };
  // Subkeys a (order 0), b (order 0), c (order 2).
  const Row rows[] = {
      // b's enumeration fails in the first pass: counted there, passed over.
      {"enumeration error in the first pass", "EnumSubkey", 2, {"a", "c"}, {0, 1, 2, 3, 0, 1, 2}},
      // b cannot be opened: not counted, and b's order plays no part.
      {"subkey cannot be opened", "RegOpenKeyEx", 3, {"a", "c"}, {0, 1, 2, 3, 0, 1, 2, 3}},
      // a's "Order" read fails once: level 255 in that pass only; every pass reads it again, and
      // by then the pass at a's real level is over.
      {"order unreadable once", "RegQueryValueEx", 1, {"b", "c"}, {0, 1, 2, 3, 0, 1, 2, 3}},
  };
  // FailAt hits one call only, so later passes see the subkey intact. In the first row "b" was
  // counted as handled, which makes "c" the third of three and ends the second walk at index 2; in
  // the other two rows only two are counted and the walk runs on to index 3.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    AddDevice("a", 0);
    AddDevice("b", 0);
    AddDevice("c", 2);
    hostos::FailAt(row.op, row.at, 31);
    ActivationList* list = Load();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> expected;
    for (const std::string& name : row.started) expected.push_back(Child(name));
    EXPECT_THAT(StartedKeys(), ElementsAreArray(expected));
    EXPECT_THAT(EnumeratedIndices(), ElementsAreArray(row.indices));
    Deinit(list);
  }
}

// "dev" is not counted as handled, so after "lib" starts at level 1 the second walk still
// continues to the end of the enumeration.
TEST_F(OrderedLoaderTest, WithoutActivateOperationDeviceChildrenArePassedOver) {
  AddDevice("dev", 0);
  AddLibrary("lib", 1, std::nullopt);
  AddChildModule();
  ActivationList* list = LoadOrderedChildren(kKey16, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 0u);
  EXPECT_THAT(StartedKeys(), ElementsAre(Child("lib")));
  EXPECT_THAT(EnumeratedIndices(), ElementsAre(0, 1, 2, 0, 1, 2));
  Deinit(list);
}

TEST_F(OrderedLoaderTest, RegistryChangedDuringTheLoadNeverOverrunsTheListOrThePath) {
  for (const char* name : {"a", "b", "c"}) AddDevice(name, 0);
  // Changes the registry in the middle of the first walk, after the block was sized for three
  // children with one-letter names. The test on the key keeps the change to a single time.
  testsupport::activateHook = [](const std::string& key) {
    if (key != Child("a")) return;
    // Adds ten keys, "d" to "m", all at the level being walked, so many more children are ready to
    // start than there are slots.
    for (char name = 'd'; name < 'n'; ++name)
      AddDevice(std::string(1, name), 0);         // more than the slots
    hostos::RenameKey(Child("b"), "longername");  // longer than any at start
    hostos::DeleteKey(Child("c"));
  };
  ActivationList* list = Load();
  ASSERT_NE(list, nullptr);
  // Three is both the number of subkeys at the start and the number of slots, so the list is full
  // and the remaining new children are left alone.
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(hostos::BlockSize(list), sizeof(ActivationList) + 3 * sizeof(DeviceHandle));
  for (const std::string& key : StartedKeys()) EXPECT_NE(key, Child("longername"));
  Deinit(list);
}

}  // namespace
