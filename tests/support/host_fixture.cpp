/*
 * Ties the tests to the call log kept by hostos: the recording operations begin and end an entry
 * there for each call, and the brief forms read the entries back as text. Set-up empties that
 * state, the activation count and both test-supplied functions, so a test installs its functions
 * after set-up has run. Teardown reports leaks and then drops the functions again.
 */
#include "tests/support/host_fixture.h"

#include <set>

namespace testsupport {

std::function<std::uintptr_t(const std::string&, int)> activateResult;
std::function<void(const std::string&)> activateHook;

namespace {
int activations = 0;
}

void HostTest::SetUp() {
  hostos::Reset();
  activations = 0;
  activateResult = nullptr;
  activateHook = nullptr;
}

// The checks are EXPECTs, so the clearing below still runs after a leak is found, and no function
// that captured a test's locals stays installed.
void HostTest::TearDown() {
  EXPECT_EQ(hostos::OpenKeyCount(), 0u) << "registry keys left open";
  EXPECT_EQ(hostos::Heap().liveBlocks, expectedLiveBlocks) << "heap blocks left behind";
  activateResult = nullptr;
  activateHook = nullptr;
  hostos::SetEntryHook(nullptr);
}

// The log entry is begun before the hook runs and ended with the handle afterwards, so the hook
// runs while the activation is still in progress.
DeviceHandle RecordingActivate(const char16_t* keyPath, void* paramList) {
  const std::string key = hostos::ToUtf8(keyPath);
  const std::size_t call = hostos::BeginCall(
      "Activate",
      {{"key", key}, {"params", std::uint64_t{reinterpret_cast<std::uintptr_t>(paramList)}}});
  ++activations;
  if (activateHook) activateHook(key);
  // The count has already been raised, so the first default handle is 0x101 and the second 0x102.
  // A 0 from activateResult becomes a null handle.
  const std::uintptr_t handle = activateResult ? activateResult(key, activations)
                                               : 0x100u + static_cast<unsigned>(activations);
  hostos::EndCall(call, handle);
  return AsDevice(handle);
}

u32 RecordingDeactivate(DeviceHandle device) {
  const std::size_t call =
      hostos::BeginCall("Deactivate", {{"handle", std::uint64_t{AsNumber(device)}}});
  hostos::EndCall(call, 1);
  return 1;
}

// An operation without a case below keeps empty parentheses, as in "CloseKey()=0". A trailing "!"
// marks an injected result.
std::string Brief(const hostos::Call& call) {
  static const std::set<std::string> statusOps = {"RegOpenKeyEx", "RegQueryValueEx", "EnumSubkey",
                                                  "QueryKeyInfo", "CloseKey"};
  static const std::set<std::string> byName = {"RegOpenKeyEx", "RegQueryValueEx", "LoadModule",
                                               "LoadDriverModule", "FindEntry"};
  std::string arg;
  if (byName.count(call.op))
    arg = call.Text("name");
  else if (call.op == "EnumSubkey")
    arg = std::to_string(call.Number("index"));
  else if (call.op == "AllocBlock")
    arg = std::to_string(call.Number("size"));
  else if (call.op == "Activate" || call.op == "Entry" || call.op == "StartDevice" ||
           call.op == "StartDeviceWithParams")
    arg = call.Text("key");
  else if (call.op == "Deactivate" || call.op == "StopDevice")
    arg = std::to_string(call.Number("handle"));
  else if (call.op == "WaitMs")
    arg = std::to_string(call.Number("ms"));
  else if (call.op == "TracePrint" || call.op == "DebugPrint")
    arg = call.Text("text");
  std::string line = call.op + "(" + arg + ")";
  if (statusOps.count(call.op)) line += "=" + std::to_string(call.result);
  if (call.injected) line += "!";
  return line;
}

std::vector<std::string> BriefCalls(const std::vector<std::string>& only) {
  std::vector<std::string> lines;
  for (const hostos::Call& call : hostos::Calls()) {
    // An empty filter selects every call; the log's order is kept either way.
    bool wanted = only.empty();
    for (const std::string& op : only) wanted = wanted || call.op == op;
    if (wanted) lines.push_back(Brief(call));
  }
  return lines;
}

hostos::Bytes Utf16Bytes(std::u16string_view text) {
  hostos::Bytes bytes;
  for (char16_t unit : text) {
    // Low byte first: 0x20AC is stored as AC 20.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

KeyHandle OpenKey(const char16_t* path) {
  KeyHandle key = nullptr;
  // A failed open is reported but does not end the test.
  EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, path, 0, 0, &key), kErrorSuccess);
  return key;
}

}  // namespace testsupport
