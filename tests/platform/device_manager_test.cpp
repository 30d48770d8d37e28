// The emulated device manager starts a device as the platform does: from the device key's "Dll",
// "Flags" and "Prefix", through a fresh active key and the child's init entry. Its own work is no
// call of the driver's: the log shows the start, the child's init and deinit, nothing else.
#include <gmock/gmock.h>

#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using hostos::StartFate;

constexpr char kKey[] = "Drivers\\Card\\Child";
constexpr char16_t kKey16[] = u"Drivers\\Card\\Child";

EntryAddress Recording(const char* entry) {
  return reinterpret_cast<EntryAddress>(hostos::RecordingEntry("child.dll", entry));
}

class DeviceManagerTest : public testsupport::HostTest {
 protected:
  static std::uint64_t Start() {
    return testsupport::AsNumber(StartDevice(kKey16, 7));
  }
  static const hostos::StartRecord& Last() { return hostos::Starts().back(); }
};

TEST_F(DeviceManagerTest, EachKeyGetsThePlatformsFate) {
  struct Row {
    std::string name;
    std::function<void()> setup;
    StartFate fate;
    std::string initEntry;
  };
  const auto dll = [] { hostos::SetString(kKey, "Dll", "child.dll"); };
  const std::vector<Row> rows = {
      {"no key", [] {}, StartFate::kNoKey, ""},
      {"empty key", [] { hostos::CreateKey(kKey); }, StartFate::kNoDll, ""},
      {"only subkeys", [] { hostos::CreateKey(std::string(kKey) + "\\Sub"); }, StartFate::kNoDll, ""},
      {"Dll not a string", [] { hostos::SetNumber(kKey, "Dll", 1); }, StartFate::kNoDll, ""},
      {"Dll empty", [] { hostos::SetString(kKey, "Dll", ""); }, StartFate::kNoDll, ""},
      {"Flags 0x4", [&] { dll(); hostos::SetNumber(kKey, "Flags", 0x4); }, StartFate::kNotLoaded, ""},
      {"library absent", [&] { dll(); hostos::AddAbsentModule("child.dll"); }, StartFate::kNoLibrary, ""},
      {"library not in the image",
       [&] {
         dll();
         hostos::SetImageModules({"other.dll"});
       },
       StartFate::kNoLibrary, ""},
      {"no prefixed init",
       [&] {
         dll();
         hostos::SetString(kKey, "Prefix", "COM");
         hostos::AddModule("child.dll", {{"Init", Recording("Init")}});
       },
       StartFate::kNoInitEntry, "COM_Init"},
      {"Flags 0x8 drops the prefix",
       [&] {
         dll();
         hostos::SetString(kKey, "Prefix", "COM");
         hostos::SetNumber(kKey, "Flags", 0x8);
       },
       StartFate::kStarted, "Init"},
      {"prefixed init", [&] { dll(); hostos::SetString(kKey, "Prefix", "COM"); }, StartFate::kStarted,
       "COM_Init"},
      {"init returns 0", [&] { dll(); hostos::SetInitResult("child.dll", 0); }, StartFate::kInitFailed,
       "Init"},
      {"refused by the knob", [&] { dll(); hostos::FailStart(kKey); }, StartFate::kRefused, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    row.setup();
    const std::uint64_t handle = Start();
    EXPECT_EQ(Last().fate, row.fate);
    EXPECT_EQ(handle != 0, row.fate == StartFate::kStarted);
    EXPECT_EQ(Last().handle, handle);
    EXPECT_EQ(Last().initEntry, row.initEntry);
    if (row.fate != StartFate::kStarted) {
      EXPECT_EQ(hostos::Module("child.dll").refCount, 0u) << "a failed start releases its library";
      EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\00"));
    } else {
      StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
    }
    const bool initCalled = row.fate == StartFate::kStarted || row.fate == StartFate::kInitFailed;
    EXPECT_EQ(hostos::CallCount("DeviceInit"), initCalled ? 1u : 0u);
    // Nothing the device manager read or loaded shows as a call.
    for (const char* op : {"RegOpenKeyEx", "RegQueryValueEx", "LoadModule", "LoadDriverModule",
                           "FindEntry", "FreeModule"}) {
      EXPECT_EQ(hostos::CallCount(op), 0u) << op;
    }
  }
}

TEST_F(DeviceManagerTest, TheActiveKeyHoldsKeyHndAndTheEntriesWhileTheDeviceRuns) {
  hostos::SetString(kKey, "Dll", "child.dll");
  hostos::SetString(kKey, "Prefix", "COM");
  hostos::SetNumber(kKey, "Flags", 0x2);
  hostos::AddModule("child.dll",
                    {{"COM_Init", Recording("COM_Init")}, {"COM_Deinit", Recording("COM_Deinit")}});
  hostos::SetInitResult("child.dll", 0x5eed);
  hostos::CreateKey("Drivers\\Active\\12");  // the numbers go on above those in use
  u8 data[2] = {1, 0};
  ChildParam params[2] = {ChildParam{u"Sckt", data, 2, kRegTypeBinary},
                          ChildParam{u"Key", data, 2, kRegTypeBinary}};
  std::vector<std::string> seenInInit;
  hostos::SetCallHook([&](const hostos::Call& call) {
    if (call.op != "DeviceInit") return;
    for (const char* name : {"Key", "Hnd", "Sckt"}) {
      if (hostos::GetValue(call.Text("key"), name)) seenInInit.push_back(name);
    }
  });
  const DeviceHandle device = StartDeviceWithParams(kKey16, params, 2, nullptr);
  hostos::SetCallHook(nullptr);
  ASSERT_NE(device, nullptr);
  const hostos::StartRecord& start = Last();
  EXPECT_EQ(start.via, "LoadModule");
  EXPECT_EQ(start.activeKey, "Drivers\\Active\\13");
  EXPECT_THAT(seenInInit, ElementsAre("Key", "Hnd", "Sckt"));
  EXPECT_EQ(hostos::GetValue(start.activeKey, "Hnd")->data,
            (hostos::Bytes{static_cast<u8>(start.handle), static_cast<u8>(start.handle >> 8), 0, 0}));
  // The driver's entry named "Key" does not replace the device manager's own.
  EXPECT_EQ(hostos::GetValue(start.activeKey, "Key")->type, kRegTypeString);
  EXPECT_EQ(start.activeValues.size(), 3u);
  EXPECT_EQ(hostos::Module("child.dll").deviceLoads, 1u);
  EXPECT_EQ(hostos::CallsOf("DeviceInit")[0].Text("key"), "Drivers\\Active\\13");

  EXPECT_EQ(StopDevice(device), 1u);
  const auto deinits = hostos::CallsOf("DeviceDeinit");
  ASSERT_EQ(deinits.size(), 1u);
  EXPECT_EQ(deinits[0].Text("entry"), "COM_Deinit");
  EXPECT_EQ(deinits[0].Number("context"), 0x5eedu);
  EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\13"));
  EXPECT_EQ(hostos::Module("child.dll").refCount, 0u);
  EXPECT_TRUE(hostos::LiveDevices().empty());
  hostos::DeleteKey("Drivers");
}

TEST_F(DeviceManagerTest, TheDriversFaultsCountTheDriversCallsAlone) {
  hostos::SetString(kKey, "Dll", "child.dll");
  hostos::SetUnknownModulesExist(true);
  hostos::FailAt("RegOpenKeyEx", 1, 5);
  hostos::FailAt("LoadDriverModule", 1, 0);
  const std::uint64_t handle = Start();
  EXPECT_NE(handle, 0u) << "the device manager's own reads and loads are not the driver's calls";
  EXPECT_FALSE(hostos::FaultFired());
  KeyHandle key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers", 0, 0, &key), 5u);
  StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
  hostos::DeleteKey("Drivers");
}

// More libraries than the emulated OS has recording entries: the device manager makes none.
TEST_F(DeviceManagerTest, StartsAsManyLibrariesAsTheRegistryNames) {
  hostos::SetUnknownModulesExist(true);
  std::vector<DeviceHandle> devices;
  for (int i = 0; i < 300; ++i) {
    const std::string key = "Drivers\\Many\\d" + std::to_string(i);
    hostos::SetString(key, "Dll", "lib" + std::to_string(i) + ".dll");
    devices.push_back(StartDevice(hostos::ToUtf16(key).c_str(), 0));
    ASSERT_NE(devices.back(), nullptr) << key;
  }
  for (DeviceHandle device : devices) EXPECT_EQ(StopDevice(device), 1u);
  EXPECT_EQ(hostos::CallCount("DeviceDeinit"), 300u);
  hostos::DeleteKey("Drivers");
}

TEST_F(DeviceManagerTest, AnEmptyNameIsNeitherALibraryNorAnExport) {
  hostos::SetUnknownModulesExist(true);
  EXPECT_EQ(LoadModule(u""), nullptr);
  ModuleHandle module = LoadModule(u"any.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FindEntry(module, u""), nullptr);
  EXPECT_NE(FindEntry(module, u"Named"), nullptr);
  FreeModule(module);
}

TEST_F(DeviceManagerTest, AnImageListsWhatTheLoadersFind) {
  hostos::SetUnknownModulesExist(true);
  hostos::SetImageModules({"listed.dll", "NOEXT"});
  EXPECT_EQ(hostos::WhyNotLoaded("other.dll"), hostos::ModuleAbsence::kNotInImage);
  EXPECT_EQ(hostos::WhyNotLoaded("\\Windows\\LISTED.DLL"), hostos::ModuleAbsence::kLoads);
  EXPECT_EQ(hostos::WhyNotLoaded("noext.dll"), hostos::ModuleAbsence::kLoads);
  EXPECT_EQ(hostos::WhyNotLoaded("pcmcia.dll"), hostos::ModuleAbsence::kLoads)
      << "Card Services has a switch of its own";
  EXPECT_EQ(LoadDriverModule(u"other.dll"), nullptr);
  ModuleHandle listed = LoadDriverModule(u"listed.dll");
  EXPECT_NE(listed, nullptr);
  FreeModule(listed);
}

}  // namespace
