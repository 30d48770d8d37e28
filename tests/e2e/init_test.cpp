// Init, Deinit and the entry routine through the traced library's exports.
#include <gmock/gmock.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/card_scenario.h"
#include "tests/e2e/driver_library.h"
#include "tests/support/host_fixture.h"

namespace {

using e2e::DeviceChild;
using e2e::kActiveKey;
using e2e::kActiveKey16;
using ::testing::ElementsAre;
using testsupport::BriefCalls;

// The fixture holds one reference to the shared traced library, so the tests call its exports
// directly and then judge them by what the emulated OS logged. Several tests compare the whole log
// without calling Reset first, so they depend on each test starting with an empty one.
class InitTest : public testsupport::HostTest {
 protected:
  e2e::DriverLibrary& driver = e2e::Traced();
};

// Status 2 is "file not found". Comparing the whole log also proves that nothing was closed,
// allocated or probed after the failed open.
TEST_F(InitTest, MissingActiveKeyGivesNullAtOnce) {
  EXPECT_EQ(driver.init(u"Drivers\\Active\\99"), nullptr);
  EXPECT_THAT(BriefCalls(), ElementsAre("RegOpenKeyEx(Drivers\\Active\\99)=2"));
}

TEST_F(InitTest, ActiveKeyWithoutKeyIsClosedAndNoProbeRuns) {
  // Some other value is set so that the key exists and opens; only the "Key" value is missing.
  hostos::SetValue(kActiveKey, "Sckt", kRegTypeBinary, {1, 0});
  EXPECT_EQ(driver.init(kActiveKey16), nullptr);
  EXPECT_THAT(BriefCalls(), ElementsAre("RegOpenKeyEx(Drivers\\Active\\12)=0",
                                        "RegQueryValueEx(Key)=2", "CloseKey()=0"));
}

// Init returns null for every row, because no device key exists, so the result cannot tell the
// rows apart. What differs is whether the probe's wait was logged, which happens only once "Key"
// has been read.
TEST_F(InitTest, KeyOfUpTo255UnitsIsReadAndLongerOrUnterminatedGivesNull) {
  struct Row {
    const char* name;
    hostos::Bytes value;
    bool read;
  };
  // Builds little-endian UTF-16: two bytes for each 'k' and two for the NUL. 255 units with the
  // NUL make 512 bytes, and 256 with it make 514.
  auto units = [](std::size_t count, bool terminated) {
    hostos::Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {'k', 0});
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  const Row rows[] = {
      {"255 units and the NUL", units(255, true), true},
      {"256 units and the NUL", units(256, true), false},
      {"512 bytes without NUL", units(256, false), false},
      {"255 units, the NUL and one byte more",
       [&] {
         // This gives 513 bytes: the string inside is terminated and short enough, yet the value
         // is refused for its size.
         hostos::Bytes bytes = units(255, true);
         bytes.push_back(0);
         return bytes;
       }(),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs a fresh log, since the wait count and the last open below must come from this
    // row alone.
    hostos::Reset();
    hostos::SetValue(kActiveKey, "Key", kRegTypeString, row.value);
    EXPECT_EQ(driver.init(kActiveKey16), nullptr) << "the device key does not exist either way";
    EXPECT_EQ(hostos::CallCount("WaitMs"), row.read ? 1u : 0u);
    if (row.read) {
      const std::vector<hostos::Call> opens = hostos::CallsOf("RegOpenKeyEx");
      // The last open is that of the device key, so its name shows what Init read: all 255 units,
      // without the NUL.
      EXPECT_EQ(opens.back().Text("name"), std::string(255, 'k'));
    }
    EXPECT_EQ(hostos::Heap().liveBlocks, 0u);
  }
}

TEST_F(InitTest, KeyNamingAMissingKeyRunsTheProbeFreesTheListAndGivesNull) {
  e2e::BuildCard();
  // The active key and its "Key" value stay, so Init gets through the probe and fails only when it
  // opens the device key.
  hostos::DeleteKey(e2e::kDeviceKey);
  EXPECT_EQ(driver.init(kActiveKey16), nullptr);
  EXPECT_EQ(hostos::CallCount("WaitMs"), 1u);
  EXPECT_EQ(hostos::CallCount("CardAccessConfigurationRegister"), 6u);
  EXPECT_EQ(hostos::CallsOf("RegOpenKeyEx").back().Text("name"), e2e::kDeviceKey);
  EXPECT_GT(hostos::Heap().allocations, 0u);
}

TEST_F(InitTest, ProbesFirstThenStartsChildrenByOrderEachWithTheParameterList) {
  e2e::BuildCard();
  ActivationList* list = driver.init(kActiveKey16);
  ASSERT_NE(list, nullptr);

  // The parameter list is gone once Init returns; the activation list is the one block left.
  EXPECT_EQ(hostos::Heap().liveBlocks, 1u);
  EXPECT_TRUE(hostos::IsLiveBlock(list));
  EXPECT_EQ(hostos::OpenKeyCount(), 0u);

  // The log is filtered to these four operations to check their relative order: the probe waits
  // and deregisters its client before any child starts. "Util" is run through its entry, between
  // two device starts.
  EXPECT_THAT(BriefCalls({"WaitMs", "CardDeregisterClient", "StartDeviceWithParams", "Entry"}),
              ElementsAre("WaitMs(1000)", "CardDeregisterClient()",
                          "StartDeviceWithParams(" + DeviceChild("Lan") + ")",
                          "Entry(" + DeviceChild("Util") + ")",
                          "StartDeviceWithParams(" + DeviceChild("Modem") + ")",
                          "StartDeviceWithParams(" + DeviceChild("Late") + ")"));
  // Four children run but only three are device starts. This must be an ASSERT, as the handles are
  // indexed up to 2 further down.
  ASSERT_EQ(hostos::Starts().size(), 3u);
  for (const hostos::StartRecord& start : hostos::Starts()) {
    SCOPED_TRACE(start.key);
    ASSERT_TRUE(start.params.has_value());
    ASSERT_EQ(start.params->size(), 3u);
    EXPECT_EQ((*start.params)[0].name, "IoBase");
    // Little-endian bytes: 00 03 00 00 is 0x300.
    EXPECT_EQ((*start.params)[0].data, (hostos::Bytes{0x00, 0x03, 0, 0}));
    EXPECT_EQ((*start.params)[1].name, "Prefix");
    EXPECT_EQ((*start.params)[1].type, kRegTypeString);
    EXPECT_EQ((*start.params)[2].name, "InterfaceType");
    EXPECT_EQ((*start.params)[2].data, (hostos::Bytes{8, 0, 0, 0}));
  }
  // Both load counters are added so that the module counts as untouched whichever way it might
  // have been loaded.
  EXPECT_EQ(
      hostos::Module("vexaoff.dll").loadDriverModule + hostos::Module("vexaoff.dll").loadModule,
      0u);
  // The child run through its entry has no device handle and takes no slot in the list.
  EXPECT_EQ(list->count, 3u);

  // Marks the end of the log so far, so that the loop below looks only at calls made by Deinit.
  // The list must not be read after that call.
  const std::size_t before = hostos::Calls().size();
  EXPECT_EQ(driver.deinit(list), 0u);
  std::vector<std::uint64_t> stopped;
  for (std::size_t i = before; i < hostos::Calls().size(); ++i) {
    if (hostos::Calls()[i].op == "StopDevice")
      stopped.push_back(hostos::Calls()[i].Number("handle"));
  }
  // Devices stop in the reverse of their start order: third, second, first.
  EXPECT_EQ(stopped,
            (std::vector<std::uint64_t>{hostos::Starts()[2].handle, hostos::Starts()[1].handle,
                                        hostos::Starts()[0].handle}));
  EXPECT_TRUE(hostos::LiveDevices().empty());
}

// The device's registry may refuse null where the platform documents an output: the loader gives
// QueryKeyInfo a place for every output it reports, and its value reads a place for the type.
// Where the driver asks for no type (Init's "Key", "InterfaceType", the read of "RegenumParms"),
// it says so by passing null.
TEST_F(InitTest, EveryRegistryCallIsGivenTheOutputPlacesItsShapeNames) {
  e2e::BuildCard();
  ActivationList* list = driver.init(kActiveKey16);
  ASSERT_NE(list, nullptr);

  // For each value name, whether its reads asked for the type: {1} every time, {0} never.
  std::map<std::string, std::set<std::uint64_t>> typeAsked;
  // The set above loses order and repeats, so the reads of this value are also kept in sequence.
  std::vector<std::uint64_t> regenumParms;
  for (const hostos::Call& call : hostos::CallsOf("RegQueryValueEx")) {
    typeAsked[call.Text("name")].insert(call.Number("type"));
    if (call.Text("name") == "RegenumParms") regenumParms.push_back(call.Number("type"));
  }
  const std::map<std::string, std::set<std::uint64_t>> expected = {
      {"Key", {0}},    {"InterfaceType", {0}}, {"RegenumParms", {0, 1}}, {"IoBase", {1}},
      {"Prefix", {1}}, {"Sckt", {1}},          {"Order", {1}},           {"Entry", {1}},
      {"Dll", {1}},    {"Flags", {1}},
  };
  EXPECT_THAT(regenumParms, ElementsAre(1u, 0u))
      << "the size query asks for the type, the read not";
  // Comparing whole maps also fails when the driver reads a value name not listed here.
  EXPECT_EQ(typeAsked, expected);

  const std::vector<hostos::Call> queries = hostos::CallsOf("QueryKeyInfo");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].Number("classCapacity"), 64u);
  EXPECT_EQ(queries[0].Text("places"),
            "className classCapacity subkeyCount longestSubkeyName longestClass valueCount "
            "longestValueName longestValueData");
  driver.deinit(list);
}

// The arguments the platform reserves or fixes: no option or access bits on an open, fixed
// memory, size queries that hand no room, no context for a started device.
TEST_F(InitTest, EveryCallGivesThePlatformsFixedArgumentsTheirValues) {
  e2e::BuildCard();
  // With the parameters listed, then without: the list is allocated on either path.
  for (bool listed : {true, false}) {
    // The second pass runs on the same card with the value gone. The log is not reset, so the rows
    // below check the calls of both passes.
    if (!listed) hostos::DeleteValue(kActiveKey, "RegenumParms");
    ActivationList* list = driver.init(kActiveKey16);
    ASSERT_NE(list, nullptr);
    driver.deinit(list);
  }

  struct Row {
    const char* op;
    const char* arg;
    std::uint64_t value;
    const char* only;  // for the calls whose "data" argument is 0 (no buffer), or all
  };
  const Row rows[] = {
      {"RegOpenKeyEx", "options", 0, nullptr},
      {"RegOpenKeyEx", "access", 0, nullptr},
      {"AllocBlock", "flags", 0, nullptr},
      {"RegQueryValueEx", "size", 0, "data"},
      {"StartDeviceWithParams", "context", 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.op) + " " + row.arg);
    std::size_t checked = 0;
    for (const hostos::Call& call : hostos::CallsOf(row.op)) {
      // A read with a real buffer rightly passes a nonzero size, so only the reads without one are
      // checked.
      if (row.only != nullptr && call.Number(row.only) != 0) continue;
      // Every expected value is 0, so the argument's presence is asserted first; a missing one
      // must not pass for a zero.
      ASSERT_NE(call.Find(row.arg), nullptr);
      EXPECT_EQ(call.Number(row.arg), row.value) << hostos::Describe(call);
      ++checked;
    }
    // Guards against a row that passes because no call matched it.
    EXPECT_GT(checked, 0u);
  }
}

TEST_F(InitTest, EntryRoutineDropsThreadNotificationsOnProcessAttachOnly) {
  auto* module = reinterpret_cast<ModuleHandle>(std::uintptr_t{0x7700});
  // These are the other reasons a loader gives: process detach, thread attach and thread detach.
  // Each must succeed and log nothing.
  for (u32 reason : {0u, 2u, 3u}) {
    EXPECT_EQ(driver.dllEntry(module, reason, nullptr), 1u);
  }
  EXPECT_TRUE(hostos::Calls().empty());
  EXPECT_EQ(driver.dllEntry(module, 1, nullptr), 1u);
  EXPECT_THAT(BriefCalls(), ElementsAre("DropThreadNotifications()"));
  // The handle must be the one passed in. It is a made-up number that is only compared.
  EXPECT_EQ(hostos::Calls()[0].Number("module"), 0x7700u);
}

}  // namespace
