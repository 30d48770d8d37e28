// The emulated device manager starts a device as the platform does: from the device key's "Dll",
// "Flags" and "Prefix", through a fresh active key and the child's init entry. Its own work is no
// call of the driver's: the log shows the start, the child's init and deinit, nothing else.
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using hostos::StartFate;

constexpr char kKey[] = "Drivers\\Card\\Child";
constexpr char16_t kKey16[] = u"Drivers\\Card\\Child";

// The entry returned logs its calls under the library "child.dll", so it belongs in that module's
// export table. The cast only fits it to the type that AddModule takes.
EntryAddress Recording(const char* entry) {
  return reinterpret_cast<EntryAddress>(hostos::RecordingEntry("child.dll", entry));
}

class DeviceManagerTest : public testsupport::HostTest {
 protected:
  // Starts the usual device key with the context 7 and gives its handle as a number, where 0 means
  // that the start failed. The number suits comparisons and lists, and AsDevice turns it back for
  // StopDevice.
  static std::uint64_t Start() {
    return testsupport::AsNumber(StartDevice(kKey16, 7));
  }
  // Refused starts leave a record as well, so this is the latest attempt whatever its outcome. The
  // list must hold at least one record, as back() on an empty one is undefined.
  static const hostos::StartRecord& Last() { return hostos::Starts().back(); }
};

// Each row prepares one device key and starts it once. The fate says how far the start came, and
// the entry name is empty when it ended before an init entry was sought. Every row then checks the
// traces left behind: library references, the active key and the log.
TEST_F(DeviceManagerTest, EachKeyGetsThePlatformsFate) {
  struct Row {
    std::string name;
    std::function<void()> setup;
    StartFate fate;
    std::string initEntry;
  };
  const auto dll = [] { hostos::SetString(kKey, "Dll", "child.dll"); };
  // A key that exists only as the parent of another has no values, so it ends in kNoDll and not in
  // kNoKey. With the prefix "COM" the start looks for "COM_Init", and a library that exports plain
  // "Init" alone fails; Flags 0x8 makes it look for "Init" in spite of the prefix.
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
    // This comes after the reset, which would undo it, and before the row's setup, which may
    // override it for "child.dll" with an explicit module, an absent one or an image list.
    hostos::SetUnknownModulesExist(true);
    row.setup();
    const std::uint64_t handle = Start();
    EXPECT_EQ(Last().fate, row.fate);
    EXPECT_EQ(handle != 0, row.fate == StartFate::kStarted);
    EXPECT_EQ(Last().handle, handle);
    EXPECT_EQ(Last().initEntry, row.initEntry);
    if (row.fate != StartFate::kStarted) {
      EXPECT_EQ(hostos::Module("child.dll").refCount, 0u) << "a failed start releases its library";
      // Every row starts from an empty registry, so the first active key would be number 00. Its
      // absence shows that a failed start took back the key it may have made.
      EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\00"));
    } else {
      StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
    }
    // An init that returns 0 has still been called, so both fates count one call in the log; in
    // the others the start ended before init.
    const bool initCalled = row.fate == StartFate::kStarted || row.fate == StartFate::kInitFailed;
    EXPECT_EQ(hostos::CallCount("DeviceInit"), initCalled ? 1u : 0u);
    // Nothing the device manager read or loaded shows as a call.
    for (const char* op : {"RegOpenKeyEx", "RegQueryValueEx", "LoadModule", "LoadDriverModule",
                           "FindEntry", "FreeModule"}) {
      EXPECT_EQ(hostos::CallCount(op), 0u) << op;
    }
  }
}

// A start reads its own device key, however the key above it changed since the start before it
// read a sibling there: deleted and made again, renamed, given a new child, or named by a path
// with an empty step.
TEST_F(DeviceManagerTest, EachStartReadsTheDeviceKeyItsPathNamesNow) {
  struct Row {
    std::string name;
    std::function<void()> between;  // after the first start, of Drivers\Card\Child
    std::string key;                // the second start's
    StartFate fate;
    std::string dll;  // the second start's "Dll", when it has one
  };
  // A renamed parent is gone under its old path and found whole under its new one. The separators
  // differ by place: an empty step in the middle names no key, while one trailing separator is
  // ignored and the sibling starts.
  const std::vector<Row> rows = {
      {"a sibling", [] {}, "Drivers\\Card\\Sibling", StartFate::kStarted, "sibling.dll"},
      {"the same key again", [] {}, "Drivers\\Card\\Child", StartFate::kStarted, "child.dll"},
      {"the key above made again",
       [] {
         hostos::DeleteKey("Drivers\\Card");
         hostos::SetString("Drivers\\Card\\Sibling", "Dll", "again.dll");
       },
       "Drivers\\Card\\Sibling", StartFate::kStarted, "again.dll"},
      {"the key above deleted", [] { hostos::DeleteKey("Drivers\\Card"); },
       "Drivers\\Card\\Sibling", StartFate::kNoKey, ""},
      {"the key above renamed", [] { hostos::RenameKey("Drivers\\Card", "Moved"); },
       "Drivers\\Card\\Sibling", StartFate::kNoKey, ""},
      {"the key above renamed, read by its new name",
       [] { hostos::RenameKey("Drivers\\Card", "Moved"); }, "Drivers\\Moved\\Sibling",
       StartFate::kStarted, "sibling.dll"},
      {"a child made since", [] { hostos::SetString("Drivers\\Card\\New", "Dll", "new.dll"); },
       "Drivers\\Card\\New", StartFate::kStarted, "new.dll"},
      {"an empty step", [] {}, "Drivers\\Card\\\\Sibling", StartFate::kNoKey, ""},
      {"a trailing separator", [] {}, "Drivers\\Card\\Sibling\\", StartFate::kStarted,
       "sibling.dll"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    hostos::SetString(kKey, "Dll", "child.dll");
    hostos::SetString("Drivers\\Card\\Sibling", "Dll", "sibling.dll");
    // The first start must succeed, since the point of each row is a second start that comes after
    // the device manager has already read this part of the registry.
    ASSERT_NE(Start(), 0u);
    row.between();
    const std::uint64_t handle =
        testsupport::AsNumber(StartDevice(hostos::ToUtf16(row.key).c_str(), 0));
    EXPECT_EQ(Last().fate, row.fate);
    EXPECT_EQ(handle != 0, row.fate == StartFate::kStarted);
    // The record of a start that found no key has an empty library name, not the name the previous
    // start read.
    EXPECT_EQ(Last().dll, row.dll);
  }
}

// "Dll" is read as the device manager reads a string: UTF-16 up to the first NUL unit, whatever
// follows it, and all of it when there is none; a unit is a NUL only when both its bytes are 0.
TEST_F(DeviceManagerTest, ReadsDllUpToItsFirstNulUnit) {
  struct Row {
    std::string name;
    hostos::Bytes stored;
    std::string dll;
  };
  // The bytes 'a', 0, 0, 1 hold two zeros in a row, but across a unit boundary: the second unit is
  // 0x0100, which is c4 80 in UTF-8, and reading goes on to 'b'. An odd byte at the end forms no
  // unit and is dropped. The expected text is split before "b" because the escape would otherwise
  // take it as a further hex digit.
  const std::vector<Row> rows = {
      {"terminated", {'a', 0, '.', 0, 'd', 0, 0, 0}, "a.d"},
      {"no NUL", {'a', 0, '.', 0, 'd', 0}, "a.d"},
      {"an odd byte at the end", {'a', 0, '.', 0, 'd', 0, 'x'}, "a.d"},
      {"text after the NUL", {'a', 0, 0, 0, 'j', 0, 'k', 0}, "a"},
      {"a unit with a low byte of 0", {'a', 0, 0x00, 0x01, 'b', 0, 0, 0}, "a\xc4\x80" "b"},
      {"beyond ASCII", {'a', 0, 0xe9, 0, 0, 0}, "a\xc3\xa9"},
      {"a unit of two bytes set", {0x41, 0x30, 0, 0}, "\xe3\x81\x81"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    hostos::SetValue(kKey, "Dll", kRegTypeString, row.stored);
    const std::uint64_t handle = Start();
    EXPECT_EQ(Last().dll, row.dll);
    if (handle != 0) StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
  }
}

TEST_F(DeviceManagerTest, TheActiveKeyHoldsKeyNameTheEntriesAndThenHndWhileTheDeviceRuns) {
  hostos::SetString(kKey, "Dll", "child.dll");
  hostos::SetString(kKey, "Prefix", "COM");
  // Flag 0x2 makes the start load its library with LoadModule, which the record's "via" shows
  // below; a start without it goes through LoadDriverModule.
  hostos::SetNumber(kKey, "Flags", 0x2);
  hostos::AddModule("child.dll",
                    {{"COM_Init", Recording("COM_Init")}, {"COM_Deinit", Recording("COM_Deinit")}});
  // What init returns becomes the device's context, and the stop passes the same value to the
  // deinit entry. The number is arbitrary but not 0, as 0 would fail the start.
  hostos::SetInitResult("child.dll", 0x5eed);
  hostos::CreateKey("Drivers\\Active\\12");  // the numbers go on above those in use
  // Both entries carry the same two bytes as binary. One is named "Key" on purpose, to clash with
  // the string the device manager writes under that name.
  u8 data[2] = {1, 0};
  ChildParam params[2] = {ChildParam{u"Sckt", data, 2, kRegTypeBinary},
                          ChildParam{u"Key", data, 2, kRegTypeBinary}};
  std::vector<std::string> seenInInit;
  // The hook sees every logged call, so it picks out the init and looks into the active key named
  // there. It records names in the order of its own list, not in the order they were written.
  hostos::SetCallHook([&](const hostos::Call& call) {
    if (call.op != "DeviceInit") return;
    for (const char* name : {"Key", "Name", "Hnd", "Sckt"}) {
      if (hostos::GetValue(call.Text("key"), name)) seenInInit.push_back(name);
    }
  });
  const DeviceHandle device = StartDeviceWithParams(kKey16, params, 2, nullptr);
  // The hook refers to a local variable, so it is removed as soon as the start is over and isn't
  // run by the calls that follow.
  hostos::SetCallHook(nullptr);
  ASSERT_NE(device, nullptr);
  const hostos::StartRecord& start = Last();
  EXPECT_EQ(start.via, "LoadModule");
  EXPECT_EQ(start.activeKey, "Drivers\\Active\\13");
  EXPECT_THAT(seenInInit, ElementsAre("Key", "Name", "Sckt"))
      << "\"Hnd\" is written once init has returned";
  // The handle is stored as four bytes, low byte first. The two upper bytes are expected as 0, so
  // the comparison holds for handles below 0x10000.
  EXPECT_EQ(hostos::GetValue(start.activeKey, "Hnd")->data,
            (hostos::Bytes{static_cast<u8>(start.handle), static_cast<u8>(start.handle >> 8), 0, 0}));
  // The driver's entry named "Key" does not replace the device manager's own.
  EXPECT_EQ(hostos::GetValue(start.activeKey, "Key")->type, kRegTypeString);
  // The record keeps the values as they stood for init, before "Hnd" was added. No "ClientInfo" is
  // among them, as a start with entries takes no context.
  EXPECT_EQ(start.activeValues.size(), 3u) << "Key, Name and Sckt";
  EXPECT_EQ(start.deviceName, "COM1:") << "no \"Index\": the lowest free index from 1";
  EXPECT_EQ(hostos::Module("child.dll").deviceLoads, 1u);
  EXPECT_EQ(hostos::CallsOf("DeviceInit")[0].Text("key"), "Drivers\\Active\\13");

  EXPECT_EQ(StopDevice(device), 1u);
  const auto deinits = hostos::CallsOf("DeviceDeinit");
  ASSERT_EQ(deinits.size(), 1u);
  EXPECT_EQ(deinits[0].Text("entry"), "COM_Deinit");
  // Together with the result set above, this shows the whole round: init's return value is kept
  // while the device runs and comes back at the stop.
  EXPECT_EQ(deinits[0].Number("context"), 0x5eedu);
  EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\13"));
  EXPECT_EQ(hostos::Module("child.dll").refCount, 0u);
  EXPECT_TRUE(hostos::LiveDevices().empty());
  hostos::DeleteKey("Drivers");
}

// The device key's values are read by their names in any case, among few values or many.
TEST_F(DeviceManagerTest, ReadsTheDeviceKeysValuesByNameInAnyCase) {
  const struct {
    const char* what;
    std::size_t others;  // values of other names beside them
    const char *dll, *flags, *prefix;
  } cases[] = {{"as the platform spells them", 0, "Dll", "Flags", "Prefix"},
               {"in other cases", 0, "DLL", "flags", "PREFIX"},
               {"among many values", 20, "dll", "FLAGS", "Prefix"}};
  hostos::AddModule("child.dll", {{"COM_Init", Recording("COM_Init")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The other values are written first, so in the last case the three that count stand behind
    // twenty that don't and can't be met by looking at the first few.
    for (std::size_t i = 0; i < c.others; ++i) {
      hostos::SetNumber(kKey, "Other" + std::to_string(i), static_cast<std::uint32_t>(i));
    }
    hostos::SetString(kKey, c.dll, "child.dll");
    hostos::SetNumber(kKey, c.flags, 0x2);
    hostos::SetString(kKey, c.prefix, "COM");
    const DeviceHandle device = StartDevice(kKey16, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Last().dll, "child.dll");
    EXPECT_EQ(Last().flags, 0x2u);
    EXPECT_EQ(Last().deviceName, "COM1:");
    EXPECT_EQ(StopDevice(device), 1u);
    // The loop has no reset. Removing the whole tree lets the next case create its values under
    // its own spelling instead of writing to those already there.
    hostos::DeleteKey("Drivers");
  }
}

// "Key" names the device key as the driver gave it, beyond ASCII too: its UTF-16 units and a NUL.
TEST_F(DeviceManagerTest, TheActiveKeysKeyIsTheDeviceKeysPathInUtf16) {
  // The two last cases put the accented letter at different depths of the path in UTF-8: after 11
  // bytes in the first and after 25 in the second. The pair is one character beyond 16 bits, which
  // must arrive as two units, d83d and de00, and not as one.
  const struct {
    const char* what;
    std::u16string path;
  } cases[] = {{"ASCII", u"Drivers\\Card\\Child"},
               {"a unit beyond ASCII last", u"Drivers\\Card\\Caf\u00e9"},
               {"a pair", u"Drivers\\Card\\\U0001F600x"},
               {"beyond ASCII among the first sixteen bytes", u"Drivers\\Caf\u00e9\\Child"},
               {"beyond ASCII among the second sixteen bytes",
                u"Drivers\\Card\\Children\\Caf\u00e9\\Child"}};
  hostos::AddModule("child.dll", {{"Init", Recording("Init")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = hostos::ToUtf8(std::u16string_view(c.path));
    hostos::SetString(path, "Dll", "child.dll");
    const DeviceHandle device = StartDevice(c.path.c_str(), 0);
    ASSERT_NE(device, nullptr);
    hostos::Bytes expected;
    // The appended NUL goes through the same loop as the text, so the expected data ends in two
    // zero bytes. Each unit is written low byte first: 0x00e9 gives e9 00.
    for (char16_t unit : c.path + u'\0') {
      expected.push_back(static_cast<std::uint8_t>(unit));
      expected.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    const std::optional<hostos::Value> key = hostos::GetValue(Last().activeKey, "Key");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->data, expected);
    // The device manager writes "Key" first, so it leads the record's values, and the record must
    // hold the same bytes as the registry.
    EXPECT_EQ(Last().activeValues.front().data, expected);
    EXPECT_EQ(StopDevice(device), 1u);
  }
  hostos::DeleteKey("Drivers");
}

// The device name from "Prefix" and "Index", and every way a name refuses the start.
TEST_F(DeviceManagerTest, NamesEachDeviceOrRefusesItsStart) {
  struct Row {
    std::string name;
    std::function<void()> setup;  // the key has "Dll" already
    StartFate fate;
    std::string deviceName;
    std::string holder;  // for kNameInUse
  };
  const auto prefix = [](const char* text) { hostos::SetString(kKey, "Prefix", text); };
  const auto index = [](u32 value) { hostos::SetNumber(kKey, "Index", value); };
  // Starts a second device that holds a name while the row's own start runs. Its library is
  // "other.dll", so the load count of "child.dll" stays that of the start under test. A failed
  // assertion leaves only this lambda, not the test.
  const auto running = [](const std::string& key, const char* pfx, u32 idx) {
    hostos::SetString(key, "Dll", "other.dll");
    hostos::SetString(key, "Prefix", pfx);
    hostos::SetNumber(key, "Index", idx);
    ASSERT_NE(StartDevice(hostos::ToUtf16(key).c_str(), 0), nullptr);
  };
  // Without "Index" the numbers are tried from 1 to 9 and then 0, so ten devices can share a
  // prefix: with COM1 and COM2 taken by the board and COM3 by a running device, the next is COM4.
  // A given index is used as it is or refused, never replaced by a free one. Names are compared
  // without regard to case, so "com1:" holds COM1.
  const std::vector<Row> rows = {
      {"no prefix: no name", [] {}, StartFate::kStarted, "", ""},
      {"prefix and index", [&] { prefix("COM"); index(5); }, StartFate::kStarted, "COM5:", ""},
      {"index 0", [&] { prefix("COM"); index(0); }, StartFate::kStarted, "COM0:", ""},
      {"index without prefix: no name", [&] { index(5); }, StartFate::kStarted, "", ""},
      {"prefix of 2", [&] { prefix("CO"); }, StartFate::kBadPrefix, "", ""},
      {"prefix of 4", [&] { prefix("COMX"); index(1); }, StartFate::kBadPrefix, "", ""},
      {"index 10", [&] { prefix("COM"); index(10); }, StartFate::kBadIndex, "", ""},
      {"index not a dword",
       [&] {
         prefix("COM");
         hostos::SetString(kKey, "Index", "5");
       },
       StartFate::kBadIndex, "", ""},
      {"the board holds it",
       [&] {
         prefix("COM");
         index(1);
         hostos::SetNamesInUse({"com1:"});
       },
       StartFate::kNameInUse, "COM1:", "devices.in_use"},
      {"a running device holds it",
       [&] {
         running("Drivers\\Card\\Other", "COM", 5);
         prefix("COM");
         index(5);
       },
       StartFate::kNameInUse, "COM5:", "Drivers\\Card\\Other"},
      {"a stopped device's name is free again, in any case",
       [&] {
         running("Drivers\\Card\\Other", "COM", 5);
         const auto other = static_cast<std::uintptr_t>(hostos::LiveDevices().at(0));
         ASSERT_EQ(StopDevice(testsupport::AsDevice(other)), 1u);
         prefix("com");
         index(5);
       },
       StartFate::kStarted, "com5:", ""},
      {"no index: the lowest free one from 1",
       [&] {
         hostos::SetNamesInUse({"COM1:", "COM2:"});
         running("Drivers\\Card\\Other", "COM", 3);
         prefix("COM");
       },
       StartFate::kStarted, "COM4:", ""},
      {"no index: 0 after 9",
       [&] {
         hostos::SetNamesInUse({"COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:", "COM7:",
                                "COM8:", "COM9:"});
         prefix("COM");
       },
       StartFate::kStarted, "COM0:", ""},
      {"no index: every one taken",
       [&] {
         hostos::SetNamesInUse({"COM0:", "COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:",
                                "COM7:", "COM8:", "COM9:"});
         prefix("COM");
       },
       StartFate::kNoFreeIndex, "", ""},
      {"another prefix is no clash",
       [&] {
         hostos::SetNamesInUse({"COM1:"});
         prefix("NDS");
         index(1);
       },
       StartFate::kStarted, "NDS1:", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    hostos::SetString(kKey, "Dll", "child.dll");
    row.setup();
    // A setup that starts a device of its own has logged an init already, so a refusal is judged
    // by the count not growing rather than by 0.
    const std::size_t initsBefore = hostos::CallCount("DeviceInit");
    const std::uint64_t handle = Start();
    EXPECT_EQ(Last().fate, row.fate);
    EXPECT_EQ(handle != 0, row.fate == StartFate::kStarted);
    // The name is compared only for the fates reached with a complete name: a start that
    // succeeded, or one refused because that name was held.
    if (row.fate == StartFate::kStarted || row.fate == StartFate::kNameInUse) {
      EXPECT_EQ(Last().deviceName, row.deviceName);
    }
    // The holder is the key of the running device, or "devices.in_use" when the board's list has
    // the name. It is empty for every other fate.
    EXPECT_EQ(Last().nameHolder, row.holder);
    if (row.fate == StartFate::kStarted) {
      const std::optional<hostos::Value> name = hostos::GetValue(Last().activeKey, "Name");
      // A device without a prefix runs without a name, and its active key then has no "Name" at
      // all rather than an empty one.
      EXPECT_EQ(name.has_value(), !row.deviceName.empty()) << "\"Name\" in the active key";
    } else {
      EXPECT_EQ(hostos::CallCount("DeviceInit"), initsBefore) << "refused before init";
      // The name is settled before the library is touched, so a refused name costs no load and
      // leaves nothing to release.
      EXPECT_EQ(hostos::Module("child.dll").deviceLoads, 0u) << "refused before the library loads";
    }
  }
}

// Flags 0x1, where "Hnd" goes, and whether a library without its deinit entry starts.
TEST_F(DeviceManagerTest, ReleaseAfterInitHndOrderAndTheDeinitEntry) {
  struct Row {
    std::string name;
    std::uint32_t flags;
    bool hndBeforeInit;
    bool requireDeinit;
    bool hasDeinit;
    StartFate fate;
    bool hndSeenInInit;
  };
  // A library without its deinit entry shares the fate kNoInitEntry with one that lacks init; the
  // record's missing entry tells the two apart. With Flags 0x1 init does run, but the device is
  // released at once and the caller gets no handle.
  const std::vector<Row> rows = {
      {"plain", 0, false, true, true, StartFate::kStarted, false},
      {"Hnd before init", 0, true, true, true, StartFate::kStarted, true},
      {"Flags 0x1", 0x1, false, true, true, StartFate::kReleased, false},
      {"no deinit, required", 0, false, true, false, StartFate::kNoInitEntry, false},
      {"no deinit, not required", 0, false, false, false, StartFate::kStarted, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetString(kKey, "Dll", "child.dll");
    hostos::SetNumber(kKey, "Flags", row.flags);
    std::map<std::string, EntryAddress> exports{{"Init", Recording("Init")}};
    if (row.hasDeinit) exports["Deinit"] = Recording("Deinit");
    hostos::AddModule("child.dll", exports);
    hostos::WriteHndBeforeInit(row.hndBeforeInit);
    hostos::RequireDeinitEntry(row.requireDeinit);
    bool hndSeen = false;
    hostos::SetCallHook([&](const hostos::Call& call) {
      // This looks at the active key at the moment of init, the only time when the two orders of
      // writing "Hnd" differ: once a start has succeeded the value is there in either case.
      if (call.op == "DeviceInit") hndSeen = hostos::GetValue(call.Text("key"), "Hnd").has_value();
    });
    const std::uint64_t handle = Start();
    hostos::SetCallHook(nullptr);
    EXPECT_EQ(Last().fate, row.fate);
    EXPECT_EQ(hndSeen, row.hndSeenInInit);
    const bool initCalled = row.fate != StartFate::kNoInitEntry;
    EXPECT_EQ(hostos::CallCount("DeviceInit"), initCalled ? 1u : 0u);
    if (row.fate == StartFate::kNoInitEntry) {
      EXPECT_EQ(Last().missingEntry, "Deinit");
    }
    if (row.fate == StartFate::kStarted) {
      EXPECT_TRUE(hostos::GetValue(Last().activeKey, "Hnd").has_value()) << "Hnd once init returned";
      StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
      // A library allowed to start without a deinit entry is stopped without a call to one, and
      // the stop still releases it.
      EXPECT_EQ(hostos::CallCount("DeviceDeinit"), row.hasDeinit ? 1u : 0u);
    } else {
      EXPECT_EQ(handle, 0u);
      EXPECT_TRUE(hostos::LiveDevices().empty()) << "no device is kept";
      EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\00"));
    }
    // This holds for every row, by whichever way the reference went: the stop, the release right
    // after init, or the start that gave up over a missing entry.
    EXPECT_EQ(hostos::Module("child.dll").refCount, 0u) << "the library is released";
  }
}

TEST_F(DeviceManagerTest, TheDriversFaultsCountTheDriversCallsAlone) {
  hostos::SetString(kKey, "Dll", "child.dll");
  hostos::SetUnknownModulesExist(true);
  // Both faults are armed for the first call the driver makes. The start reads keys and loads a
  // library through its own path, so it must neither fail nor use them up.
  hostos::FailAt("RegOpenKeyEx", 1, 5);
  hostos::FailAt("LoadDriverModule", 1, 0);
  const std::uint64_t handle = Start();
  EXPECT_NE(handle, 0u) << "the device manager's own reads and loads are not the driver's calls";
  EXPECT_FALSE(hostos::FaultFired());
  KeyHandle key = nullptr;
  // This is the driver's first real open, so the armed fault strikes here and returns its 5,
  // although the key exists.
  EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers", 0, 0, &key), 5u);
  StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
  hostos::DeleteKey("Drivers");
}

// More libraries than the emulated OS has recording entries: the device manager makes none.
TEST_F(DeviceManagerTest, StartsAsManyLibrariesAsTheRegistryNames) {
  hostos::SetUnknownModulesExist(true);
  std::vector<DeviceHandle> devices;
  // Every device names a library of its own, so the 300 starts need 300 different sets of init and
  // deinit entries.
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

// The numbers go on above every one in use and every one given out, whoever made or removed keys
// under "Drivers\Active" between two starts, or during one.
TEST_F(DeviceManagerTest, ActiveKeysAreNumberedAboveThoseInUseWhoeverMadeThem) {
  struct Row {
    std::string name;
    std::function<void()> between;  // after the first start, before the second
    std::function<void()> inInit;   // inside the second start's init
    std::string second;             // the second start's active key, then the third's
    std::string third;
  };
  // A number once given to a device isn't used again, even when its key is gone: with 00 removed
  // the next is still 01. A key that came and went between two starts leaves no mark. Names count
  // by their decimal value, so "0077" leads to 78. A key made inside an init comes too late for
  // that start, which already has 01, and first moves the third, to 61.
  const std::vector<Row> rows = {
      {"nothing else", [] {}, [] {}, "01", "02"},
      {"a key made between", [] { hostos::CreateKey("Drivers\\Active\\40"); }, [] {}, "41", "42"},
      {"a key made and removed between",
       [] {
         hostos::CreateKey("Drivers\\Active\\40");
         hostos::DeleteKey("Drivers\\Active\\40");
       },
       [] {}, "01", "02"},
      {"the first device's key removed", [] { hostos::DeleteKey("Drivers\\Active\\00"); }, [] {},
       "01", "02"},
      {"a key renamed to a number",
       [] {
         hostos::CreateKey("Drivers\\Active\\Other");
         hostos::RenameKey("Drivers\\Active\\Other", "0077");
       },
       [] {}, "78", "79"},
      {"Drivers\\Active made afresh",
       [] {
         hostos::DeleteKey("Drivers\\Active");
         hostos::CreateKey("Drivers\\Active\\05");
       },
       [] {}, "06", "07"},
      {"a key made inside an init", [] {}, [] { hostos::CreateKey("Drivers\\Active\\60"); }, "01",
       "61"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    hostos::SetString(kKey, "Dll", "child.dll");
    std::vector<std::uint64_t> handles = {Start()};
    EXPECT_EQ(Last().activeKey, "Drivers\\Active\\00");
    row.between();
    // The hook is set after the first start and removed after the second, so the row's action
    // happens inside one init only.
    hostos::SetCallHook([&](const hostos::Call& call) {
      if (call.op == "DeviceInit") row.inInit();
    });
    handles.push_back(Start());
    hostos::SetCallHook(nullptr);
    EXPECT_EQ(Last().activeKey, "Drivers\\Active\\" + row.second);
    handles.push_back(Start());
    EXPECT_EQ(Last().activeKey, "Drivers\\Active\\" + row.third);
    for (std::uint64_t handle : handles) {
      // A stop succeeds even when somebody removed or renamed the device's active key in the
      // meantime: the device is found by its handle, not by the key.
      EXPECT_EQ(StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle))), 1u);
    }
    hostos::DeleteKey("Drivers");
  }
}

// A stop removes the key at its active key's path, whoever changed the registry while the device
// ran: a key moved away stays where it went, one made afresh at the path goes. The device manager
// keeps the keys it works on open for no one: the driver's count of open keys is its own.
TEST_F(DeviceManagerTest, AStopRemovesTheKeyAtItsActiveKeysPathWhoeverChangedTheRegistry) {
  struct Row {
    std::string name;
    std::function<void()> between;  // while the device runs
    std::string kept;               // a key that must outlive the stop
  };
  // A renamed key is no longer at the path the device manager remembers, so it survives the stop
  // under its new name. A key made afresh at that path is removed with whatever it holds, though
  // the device manager didn't make it.
  const std::vector<Row> rows = {
      {"nothing else", [] {}, "Drivers\\Active"},
      {"the active key removed and made afresh",
       [] {
         hostos::DeleteKey("Drivers\\Active\\00");
         hostos::SetString("Drivers\\Active\\00", "Mine", "yes");
       },
       "Drivers\\Active"},
      {"the active key renamed",
       [] { hostos::RenameKey("Drivers\\Active\\00", "Moved"); }, "Drivers\\Active\\Moved"},
      {"Drivers\\Active renamed", [] { hostos::RenameKey("Drivers\\Active", "Old"); },
       "Drivers\\Old\\00"},
      {"Drivers renamed", [] { hostos::RenameKey("Drivers", "Elsewhere"); },
       "Elsewhere\\Active\\00"},
      {"Drivers\\Active removed and made afresh",
       [] {
         hostos::DeleteKey("Drivers\\Active");
         hostos::CreateKey("Drivers\\Active\\00");
       },
       "Drivers\\Active"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    hostos::SetString(kKey, "Dll", "child.dll");
    const std::uint64_t handle = Start();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Last().activeKey, "Drivers\\Active\\00");
    // The count must be 0 both while the device runs and after the stop, so a test that looks for
    // keys the driver left open isn't misled by the device manager.
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
    row.between();
    hostos::SetString(kKey, "Dll", "child.dll");  // the device key again, should a row move it
    EXPECT_EQ(StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle))), 1u);
    EXPECT_FALSE(hostos::KeyExists("Drivers\\Active\\00"));
    EXPECT_TRUE(hostos::KeyExists(row.kept)) << row.kept;
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
    // The next start numbers its key above what is left.
    ASSERT_NE(Start(), 0u);
    // Number 00 belonged to the stopped device, so the next start takes 01, also where
    // "Drivers\Active" was moved away or made anew.
    EXPECT_EQ(Last().activeKey, "Drivers\\Active\\01");
  }
}

// Devices stop in any order: each stop finds its own device, removes its own active key alone and
// releases its library once; a handle stopped already, or never given, stops nothing.
TEST_F(DeviceManagerTest, DevicesStopInAnyOrder) {
  // The last order stops devices 3 and 1 twice. Each second try must return 0 and change nothing,
  // which the checks after every step confirm.
  const std::vector<std::vector<std::size_t>> orders = {
      {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}, {2, 0, 4, 1, 3}, {3, 3, 1, 1, 0, 2, 4}};
  for (const std::vector<std::size_t>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    hostos::Reset();
    hostos::SetUnknownModulesExist(true);
    std::vector<std::uint64_t> handles;
    std::vector<std::string> activeKeys;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::string key = "Drivers\\Card\\d" + std::to_string(i);
      // Devices 0, 2 and 4 share one library, 1 and 3 the other, so a stop must drop one reference
      // and leave the library loaded for the devices still using it.
      hostos::SetString(key, "Dll", i % 2 == 0 ? "even.dll" : "odd.dll");
      handles.push_back(testsupport::AsNumber(StartDevice(hostos::ToUtf16(key).c_str(), 0)));
      ASSERT_NE(handles.back(), 0u);
      activeKeys.push_back(Last().activeKey);
    }
    std::vector<bool> running(5, true);
    for (std::size_t i : order) {
      const u32 stopped = StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handles[i])));
      EXPECT_EQ(stopped, running[i] ? 1u : 0u) << "device " << i;
      // The flag is cleared only after the result is compared, as that comparison needs the state
      // before the stop. The checks below need the state after it.
      running[i] = false;
      std::vector<std::uint64_t> expected;
      std::size_t evenRunning = 0;
      for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(hostos::KeyExists(activeKeys[j]), running[j]) << activeKeys[j];
        // Every remaining active key still opens by name through the driver's own call.
        if (running[j]) {
          KeyHandle key = testsupport::OpenKey(hostos::ToUtf16(activeKeys[j]).c_str());
          EXPECT_NE(key, nullptr) << activeKeys[j];
          CloseKey(key);
          expected.push_back(handles[j]);
          if (j % 2 == 0) ++evenRunning;
        }
      }
      // The live handles are listed in the order the devices were started, whatever the order of
      // the stops, because the expected list is built by ascending index.
      EXPECT_EQ(hostos::LiveDevices(), expected);
      EXPECT_EQ(hostos::Module("even.dll").refCount, evenRunning);
    }
    // Besides 0 and 1 this tries the neighbours of the first and last handle given out, so a
    // lookup that settles for the nearest handle would be noticed.
    for (std::uint64_t never : {std::uint64_t{0}, std::uint64_t{1}, handles.front() - 1,
                                handles.back() + 1}) {
      EXPECT_EQ(StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(never))), 0u) << never;
    }
    // Two releases for the two odd devices: in the order with repeats, both repeated stops are of
    // odd devices and must add none.
    EXPECT_EQ(hostos::Module("odd.dll").deviceReleases, 2u);
    hostos::DeleteKey("Drivers");
  }
}

// A child's init may start devices of its own: each start's record stays whole where Starts()
// shows it, the outer one's seen by a hook while its init runs and completed once it returns.
TEST_F(DeviceManagerTest, AStartMadeInsideInitLeavesTheOuterRecordWhole) {
  // Enough nested starts to fill several of the store's blocks: the outer record would move,
  // were the records kept in a list that grows by moving them.
  constexpr int kInner = 300;
  hostos::SetUnknownModulesExist(true);
  hostos::SetString("Drivers\\Card\\outer", "Dll", "outer.dll");
  for (int i = 0; i < kInner; ++i) {
    hostos::SetString("Drivers\\Card\\inner" + std::to_string(i), "Dll", "inner.dll");
  }
  std::string seenInInit;
  const hostos::StartRecord* outerInInit = nullptr;
  std::vector<std::uint64_t> inner;
  bool nested = false;
  hostos::SetCallHook([&](const hostos::Call& call) {
    // The inner starts log an init as well and run this hook again from inside itself. The flag,
    // set before the first of them, lets the outer init alone start devices; otherwise each inner
    // init would start 300 more.
    if (call.op != "DeviceInit" || nested) return;
    nested = true;
    // No inner start has been made yet, so the last record is the outer one. Its address is kept
    // to show later that it didn't move, and the active key's name is copied to show that it
    // didn't change.
    outerInInit = &hostos::Starts().back();
    seenInInit = outerInInit->activeKey;
    for (int i = 0; i < kInner; ++i) {
      const std::string key = "Drivers\\Card\\inner" + std::to_string(i);
      inner.push_back(testsupport::AsNumber(StartDevice(hostos::ToUtf16(key).c_str(), 0)));
    }
  });
  const std::uint64_t outer = testsupport::AsNumber(StartDevice(u"Drivers\\Card\\outer", 3));
  hostos::SetCallHook(nullptr);
  ASSERT_NE(outer, 0u);
  ASSERT_EQ(hostos::Starts().size(), static_cast<std::size_t>(kInner + 1));
  const hostos::StartRecord& first = hostos::Starts().front();
  // The addresses are compared, not the contents: a reference taken during init must stay good
  // after 300 further records have been added.
  EXPECT_EQ(&first, outerInInit) << "the record its init saw is the one Starts() shows";
  EXPECT_EQ(first.key, "Drivers\\Card\\outer");
  EXPECT_EQ(first.dll, "outer.dll");
  EXPECT_EQ(first.handle, outer);
  EXPECT_EQ(first.activeKey, seenInInit);
  EXPECT_FALSE(seenInInit.empty());
  EXPECT_TRUE(first.initResult.has_value());
  // The record shows what init could see, so "Hnd", which is written after init returns, isn't
  // counted.
  EXPECT_EQ(first.activeValues.size(), 2u) << "Key and ClientInfo";
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // The outer start was recorded first and holds index 0, so inner start i is found at i + 1.
    const hostos::StartRecord& start = hostos::Starts()[i + 1];
    EXPECT_EQ(start.key, "Drivers\\Card\\inner" + std::to_string(i));
    EXPECT_EQ(start.handle, inner[i]);
    EXPECT_EQ(start.dll, "inner.dll");
    EXPECT_NE(start.activeKey, first.activeKey);
  }
  // Walking the list and indexing into it must reach the same records in the same order, also
  // where the walk passes from one block of the store to the next.
  std::size_t walked = 0;
  for (const hostos::StartRecord& start : hostos::Starts()) {
    EXPECT_EQ(&start, &hostos::Starts()[walked]) << walked;
    ++walked;
  }
  EXPECT_EQ(walked, hostos::Starts().size());
  hostos::DeleteKey("Drivers");
}

// The records taken with SharedStarts keep what they say, the texts they share with other records
// among it, after a Reset and the starts of the next run, which go into a store of their own.
TEST_F(DeviceManagerTest, SharedRecordsKeepTheirTextsAcrossAReset) {
  hostos::SetUnknownModulesExist(true);
  hostos::SetString(kKey, "Dll", "first.dll");
  hostos::SetString(kKey, "Prefix", "ABC");
  ASSERT_NE(Start(), 0u);
  ASSERT_NE(Start(), 0u);
  // Holding this pointer keeps the first run's records alive after the reset, while Starts() shows
  // the new run's list from then on.
  const std::shared_ptr<const hostos::StartList> taken = hostos::SharedStarts();
  hostos::Reset();
  hostos::SetUnknownModulesExist(true);
  // Other value names first, so that the registry numbers its names otherwise than before.
  hostos::SetNumber("Other", "Before", 1);
  hostos::SetString(kKey, "Dll", "second.dll");
  ASSERT_NE(Start(), 0u);
  EXPECT_EQ(hostos::Starts().size(), 1u);
  EXPECT_EQ(Last().dll, "second.dll");
  // The new run has no prefix, so its entry is plain "Init". An "ABC_Init" here would be a text
  // carried over from the run before.
  EXPECT_EQ(Last().initEntry, "Init");
  EXPECT_EQ(Last().via, "LoadDriverModule");
  // The active key holds its values by their own names in the registry as it is now.
  const std::optional<hostos::Value> key = hostos::GetValue(Last().activeKey, "Key");
  ASSERT_TRUE(key.has_value());
  hostos::Bytes expected;
  // The path is plain ASCII, so each UTF-16 unit is the character followed by a zero byte. The
  // added NUL gives the terminator.
  for (const char c : std::string(kKey) + '\0') {
    expected.insert(expected.end(), {static_cast<std::uint8_t>(c), 0});
  }
  EXPECT_EQ(key->data, expected);
  EXPECT_TRUE(hostos::GetValue(Last().activeKey, "ClientInfo").has_value());
  EXPECT_TRUE(hostos::GetValue(Last().activeKey, "Hnd").has_value());
  // "Before" was written only to shift the numbering of names. Finding it in the active key would
  // mean that a value had been stored under a number from the earlier run.
  EXPECT_FALSE(hostos::GetValue(Last().activeKey, "Before").has_value());
  ASSERT_EQ(taken->size(), 2u);
  const std::vector<std::string> names = {"ABC1:", "ABC2:"};
  for (std::size_t i = 0; i < taken->size(); ++i) {
    SCOPED_TRACE(i);
    const hostos::StartRecord& start = (*taken)[i];
    EXPECT_EQ(start.dll, "first.dll");
    EXPECT_EQ(start.via, "LoadDriverModule");
    EXPECT_EQ(start.prefix, "ABC");
    EXPECT_EQ(start.initEntry, "ABC_Init");
    EXPECT_EQ(start.deinitEntry, "ABC_Deinit");
    EXPECT_EQ(start.deviceName, names[i]);
  }
  // The addresses are compared here: both records refer to one stored string, so the text must
  // live as long as any record that uses it.
  EXPECT_EQ(&(*taken)[0].dll.str(), &(*taken)[1].dll.str()) << "one text for both records";
  hostos::DeleteKey("Drivers");
}

// Each start's "ClientInfo" is the context it was handed, in its record and its active key alike,
// however the starts before it were handed theirs.
TEST_F(DeviceManagerTest, ClientInfoIsEachStartsOwnContext) {
  hostos::SetUnknownModulesExist(true);
  hostos::SetString(kKey, "Dll", "child.dll");
  // The list repeats a context, changes it, passes through 0 and returns to the first one, so a
  // value reused from an earlier start would show in at least one place.
  const std::vector<u32> contexts = {7, 7, 9, 0, 7};
  std::vector<std::uint64_t> handles;
  for (u32 context : contexts) handles.push_back(testsupport::AsNumber(StartDevice(kKey16, context)));
  ASSERT_EQ(hostos::Starts().size(), contexts.size());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    SCOPED_TRACE(i);
    const hostos::StartRecord& start = hostos::Starts()[i];
    ASSERT_EQ(start.activeValues.size(), 2u);
    EXPECT_EQ(start.activeValues[1].name, "ClientInfo");
    // The context is stored as four bytes, low byte first. Only the lowest is filled in here, so
    // the contexts of this test must stay below 256.
    const hostos::Bytes expected = {static_cast<std::uint8_t>(contexts[i]), 0, 0, 0};
    EXPECT_EQ(start.activeValues[1].data, expected);
    const std::optional<hostos::Value> stored = hostos::GetValue(start.activeKey, "ClientInfo");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, expected);
  }
  for (std::uint64_t handle : handles) StopDevice(testsupport::AsDevice(static_cast<std::uintptr_t>(handle)));
  hostos::DeleteKey("Drivers");
}

// A module's handle names it while it is loaded: after the last release (or its removal) the
// handle finds nothing, and the next load hands out a fresh one.
TEST_F(DeviceManagerTest, AModuleHandleNamesTheModuleWhileItIsLoaded) {
  hostos::SetUnknownModulesExist(true);
  ModuleHandle first = LoadModule(u"a.dll");
  ModuleHandle again = LoadModule(u"A.DLL");
  ModuleHandle other = LoadModule(u"b.dll");
  ASSERT_NE(first, nullptr);
  // A second load of the same library, in any case, returns the same handle and adds a reference.
  // Two releases are therefore needed before the handle goes dead.
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
  EXPECT_EQ(FreeModule(first), 1u);
  EXPECT_NE(FindEntry(first, u"Entry"), nullptr) << "one load of a.dll remains";
  EXPECT_EQ(FreeModule(first), 1u);
  EXPECT_EQ(FindEntry(first, u"Entry"), nullptr);
  EXPECT_EQ(FreeModule(first), 0u);
  EXPECT_NE(FindEntry(other, u"Entry"), nullptr) << "b.dll is loaded still";
  ModuleHandle reloaded = LoadModule(u"a.dll");
  // The fresh handle means that a stale copy of the old one can't reach the module by accident
  // after it is loaded again.
  EXPECT_NE(reloaded, first);
  // Removing the module ends its handle at once, although one load was never released. The release
  // that follows therefore reports 0.
  hostos::RemoveModule("a.dll");
  EXPECT_EQ(FindEntry(reloaded, u"Entry"), nullptr);
  EXPECT_EQ(FreeModule(reloaded), 0u);
  EXPECT_EQ(FreeModule(other), 1u);
  EXPECT_EQ(hostos::Module("b.dll").refCount, 0u);
}

// A start finds its library as the modules are now, whatever the start before it found.
TEST_F(DeviceManagerTest, EachStartFindsItsLibraryAsTheModulesAreNow) {
  const struct {
    const char* what;
    std::function<void()> change;
    hostos::ModuleAbsence absence;
  } cases[] = {
      {"made absent", [] { hostos::AddAbsentModule("child.dll"); }, hostos::ModuleAbsence::kAbsent},
      {"removed", [] { hostos::RemoveModule("child.dll"); }, hostos::ModuleAbsence::kUnknown},
      {"left out of the image", [] { hostos::SetImageModules({"other.dll"}); },
       hostos::ModuleAbsence::kNotInImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Unknown modules aren't allowed to exist after this reset, so a removed library is truly
    // missing and gets the absence kUnknown.
    hostos::Reset();
    hostos::SetString(kKey, "Dll", "child.dll");
    hostos::AddModule("child.dll", {{"Init", Recording("Init")}});
    const DeviceHandle first = StartDevice(kKey16, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(StopDevice(first), 1u);
    // The change comes after a start that found the library, so a result remembered from that
    // start would let the next one succeed wrongly.
    c.change();
    EXPECT_EQ(StartDevice(kKey16, 0), nullptr);
    EXPECT_EQ(Last().fate, StartFate::kNoLibrary);
    EXPECT_EQ(Last().absence, c.absence);
  }
  hostos::Reset();
  hostos::SetString(kKey, "Dll", "child.dll");
  hostos::AddModule("child.dll", {{"Init", Recording("Init")}});
  // A start that failed would hand null to StopDevice and give 0, so the single check covers both
  // the start and the stop.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StopDevice(StartDevice(kKey16, 0)), 1u);
  EXPECT_EQ(hostos::Module("child.dll").lookups, 3u) << "each start looks its library up";
  EXPECT_EQ(hostos::Module("child.dll").deviceLoads, 3u);
}

// Unknown modules are allowed here, so any other name would load and any entry would be found. The
// empty name has to be refused all the same, in both places.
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
  // The image is searched by file name without regard to case: a path in front is ignored, and an
  // entry without an extension matches the name with ".dll".
  hostos::SetImageModules({"listed.dll", "NOEXT"});
  EXPECT_EQ(hostos::WhyNotLoaded("other.dll"), hostos::ModuleAbsence::kNotInImage);
  EXPECT_EQ(hostos::WhyNotLoaded("\\Windows\\LISTED.DLL"), hostos::ModuleAbsence::kLoads);
  EXPECT_EQ(hostos::WhyNotLoaded("noext.dll"), hostos::ModuleAbsence::kLoads);
  // The image decides Card Services' library too, as on the device.
  EXPECT_EQ(hostos::WhyNotLoaded("pcmcia.dll"), hostos::ModuleAbsence::kNotInImage);
  // Being left out of the image stops both loaders alike, even though unknown modules are allowed
  // to exist.
  EXPECT_EQ(LoadModule(u"pcmcia.dll"), nullptr);
  EXPECT_EQ(LoadDriverModule(u"other.dll"), nullptr);
  ModuleHandle listed = LoadDriverModule(u"listed.dll");
  EXPECT_NE(listed, nullptr);
  FreeModule(listed);
  hostos::SetImageModules({"PCMCIA.DLL"});
  EXPECT_EQ(hostos::WhyNotLoaded("pcmcia.dll"), hostos::ModuleAbsence::kLoads);
}

}  // namespace
