// The Card Services binding: one load, 26 look-ups in slot order, all or nothing.
#include "probe/card_services_binding.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "tests/probe/probe_test_support.h"
#include "tests/support/host_fixture.h"

namespace {

using probetest::EntryNames;
using probetest::IndicesOf;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Table = std::array<EntryAddress, kCardServicesEntryCount>;

// Not an address any module hands out: a slot still holding it was not written.
const EntryAddress kSentinel = reinterpret_cast<EntryAddress>(std::uintptr_t{0x5E57});
// Shows whether a failed binding wrote its out-parameter.
const ModuleHandle kModuleSentinel = reinterpret_cast<ModuleHandle>(std::uintptr_t{0x5E58});

// Copies the global table into an array, so that two moments can be compared with a single ==.
Table Snapshot() {
  Table table;
  for (std::size_t slot = 0; slot < table.size(); ++slot) table[slot] = CardServicesTable[slot];
  return table;
}

void FillTable(EntryAddress value) {
  for (EntryAddress& slot : CardServicesTable) slot = value;
}

// Keeps call order and repeats, so comparing with EntryNames() checks the order and the number of
// look-ups as well as the names.
std::vector<std::string> LookedUpNames() {
  std::vector<std::string> names;
  for (const hostos::Call& call : hostos::CallsOf("FindEntry")) names.push_back(call.Text("name"));
  return names;
}

// A set folds equal handles together: when it equals a set of one handle, every look-up went to
// that module.
std::set<std::uint64_t> LookUpModules() {
  std::set<std::uint64_t> modules;
  for (const hostos::Call& call : hostos::CallsOf("FindEntry"))
    modules.insert(call.Number("module"));
  return modules;
}

// The table is global and outlives a test, so each test starts with the sentinel in every slot,
// neither null nor an address left by an earlier binding.
class BindingTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    FillTable(kSentinel);
  }
};

TEST_F(BindingTest, BindsEverySlotFromTheInstanceItLoadedAndKeepsThatLoad) {
  ModuleHandle module = nullptr;
  ASSERT_EQ(InitCardServices(&module), 1);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(hostos::CallsOf("LoadModule").size(), 1u);
  EXPECT_EQ(hostos::CallsOf("LoadModule")[0].Text("name"), "pcmcia.dll");
  EXPECT_EQ(hostos::CallsOf("LoadModule")[0].result, testsupport::AsNumber(module));

  EXPECT_THAT(LookedUpNames(), ElementsAreArray(EntryNames()));
  EXPECT_EQ(LookUpModules(), std::set<std::uint64_t>{testsupport::AsNumber(module)});
  const auto lookUps = hostos::CallsOf("FindEntry");
  // Look-up n belongs to slot n, so each slot is held against the result logged for its own name;
  // an address stored one slot off would show here.
  for (std::size_t slot = 0; slot < kCardServicesEntryCount; ++slot) {
    SCOPED_TRACE(lookUps[slot].Text("name"));
    EXPECT_NE(CardServicesTable[slot], nullptr);
    EXPECT_EQ(hostos::ShownAddress(reinterpret_cast<const void*>(CardServicesTable[slot])),
              lookUps[slot].result);
  }
  // A successful binding leaves its one reference to the caller, and it stays until
  // ReleaseCardServices gives it back.
  EXPECT_EQ(hostos::CallCount("FreeModule"), 0u);
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 1u);

  ReleaseCardServices(module);
  ASSERT_EQ(hostos::CallsOf("FreeModule").size(), 1u);
  EXPECT_EQ(hostos::CallsOf("FreeModule")[0].Number("module"), testsupport::AsNumber(module));
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
}

TEST_F(BindingTest, BindCardServicesHandsTheLoadedModuleBack) {
  ModuleHandle module = BindCardServices();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(hostos::CallsOf("LoadModule")[0].result, testsupport::AsNumber(module));
  ReleaseCardServices(module);
}

struct MissingCase {
  const char* name;
  std::vector<std::string> missing;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingNameTest : public BindingTest, public ::testing::WithParamInterface<MissingCase> {};

// A missing name does not end the look-ups early: even with the first one absent, all names are
// asked for before the module is freed.
TEST_P(MissingNameTest, LooksUpAllNamesThenReleasesTheLoadOnce) {
  const MissingCase& c = GetParam();
  hostos::SetCardServices({true, c.missing, 0});
  // Starts as a non-null value, so the null expected below must have been written by the failed
  // call.
  ModuleHandle module = kModuleSentinel;
  EXPECT_EQ(InitCardServices(&module), 0);
  EXPECT_EQ(module, nullptr);

  ASSERT_EQ(hostos::CallsOf("LoadModule").size(), 1u);
  // The failed binding hands back no handle, so the one it loaded is taken from the call log.
  const std::uint64_t loaded = hostos::CallsOf("LoadModule")[0].result;
  ASSERT_NE(loaded, 0u);
  EXPECT_THAT(LookedUpNames(), ElementsAreArray(EntryNames()));
  EXPECT_EQ(LookUpModules(), std::set<std::uint64_t>{loaded});
  const auto frees = IndicesOf("FreeModule");
  ASSERT_EQ(frees.size(), 1u);
  EXPECT_EQ(hostos::Calls()[frees[0]].Number("module"), loaded);
  // Both positions are indices into the log of all calls, which makes them comparable across the
  // two functions.
  EXPECT_GT(frees[0], IndicesOf("FindEntry").back()) << "released before the last look-up";
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);

  const std::vector<std::string> names = EntryNames();
  for (std::size_t slot = 0; slot < kCardServicesEntryCount; ++slot) {
    SCOPED_TRACE(names[slot]);
    const bool missing =
        std::find(c.missing.begin(), c.missing.end(), names[slot]) != c.missing.end();
    // Every slot is written even on failure: null for a missing name, the address found for the
    // others. With CardGetStatus and CardPowerOn missing, those two are null and the other 24 are
    // not.
    EXPECT_NE(CardServicesTable[slot], kSentinel) << "slot not rewritten";
    EXPECT_EQ(CardServicesTable[slot] == nullptr, missing);
  }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Binding, MissingNameTest,
    ::testing::Values(MissingCase{"LastSlot", {"CardModifyConfiguration"}},
                      MissingCase{"FirstSlot", {"CardRegisterClient"}},
                      MissingCase{"UncalledSlotsInTheMiddle", {"CardGetStatus", "CardPowerOn"}},
                      MissingCase{"EveryName", probetest::EntryNames()}),
    [](const ::testing::TestParamInfo<MissingCase>& row) { return std::string(row.param.name); });

TEST_F(BindingTest, LibraryThatCannotBeLoadedLeavesTheTableUntouched) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Row> rows = {
      {"Absent",
       [] {
         hostos::SetCardServices({false, {}, 0});
       }},
      {"AbsentWhileUnknownModulesExist",
       [] {
         hostos::SetUnknownModulesExist(true);
         hostos::SetCardServices({false, {}, 0});
       }},
      {"LoadFails", [] { hostos::FailAt("LoadModule", 1, 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before arrange(), which it would otherwise undo; it also empties the call log, so
    // the counts below are this row's alone.
    hostos::Reset();
    row.arrange();
    const Table before = Snapshot();
    ModuleHandle module = kModuleSentinel;
    EXPECT_EQ(InitCardServices(&module), 0);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(hostos::CallCount("LoadModule"), 1u);
    EXPECT_EQ(hostos::CallsOf("LoadModule")[0].Text("name"), "pcmcia.dll");
    // With no module there is nothing to look names up in and no reference to give back.
    EXPECT_EQ(hostos::CallCount("FindEntry"), 0u);
    EXPECT_EQ(hostos::CallCount("FreeModule"), 0u);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(BindingTest, TwoSuccessfulBindingsEachLoadOnceAndRewriteEverySlot) {
  ModuleHandle first = nullptr;
  ModuleHandle second = nullptr;
  ASSERT_EQ(InitCardServices(&first), 1);
  // Both bindings may store the same addresses, so the sentinel goes back in between; otherwise
  // slots left over from the first could pass for rewritten ones.
  FillTable(kSentinel);
  ASSERT_EQ(InitCardServices(&second), 1);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(hostos::CallCount("LoadModule"), 2u);
  EXPECT_EQ(hostos::CallCount("FindEntry"), 2 * kCardServicesEntryCount);
  EXPECT_EQ(hostos::CallCount("FreeModule"), 0u);
  // Each binding holds a reference of its own, so it takes both releases below to bring the count
  // to 0.
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 2u);
  const auto lookUps = hostos::CallsOf("FindEntry");
  for (std::size_t slot = 0; slot < kCardServicesEntryCount; ++slot) {
    // The second binding's look-ups follow the first's 26 in the log: its slot 0 is call 26 and
    // its slot 25 is call 51.
    SCOPED_TRACE(lookUps[kCardServicesEntryCount + slot].Text("name"));
    EXPECT_EQ(hostos::ShownAddress(reinterpret_cast<const void*>(CardServicesTable[slot])),
              lookUps[kCardServicesEntryCount + slot].result);
    EXPECT_NE(CardServicesTable[slot], kSentinel);
  }
  ReleaseCardServices(second);
  ReleaseCardServices(first);
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
}

TEST_F(BindingTest, ClientCallbackReturnsZeroAndTouchesNothing) {
  int eventData = 7;
  struct Row {
    u32 event;
    CardSocketHandle socket;
    void* params;
  };
  // Events from zero to the largest u32, with and without parameters, since the result must not
  // depend on any argument.
  const Row rows[] = {{0, {{0, 0}}, nullptr},
                      {0x11, {{1, 0}}, &eventData},
                      {0xFFFFFFFFu, {{0xFF, 0xFF}}, &eventData}};
  const Table before = Snapshot();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    EXPECT_EQ(CardClientCallback(row.event, row.socket, row.params), 0u);
  }
  // The log covers the whole test, so the callback made no host call in any row.
  EXPECT_THAT(hostos::Calls(), IsEmpty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(eventData, 7);
}

}  // namespace
