// The device manager's own calls (starts, a device's init and deinit entries, stops) kept in brief
// by the findings: each comes back as the very Call the log builds, which the JSON report's events
// are drawn from, and no other operation is taken for one of them.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/findings/call_log_view.h"

namespace {

// Checks a compact record of device calls against the full log it was taken from. A row's run
// function makes starts and stops on a host that was just reset; the test then walks the log in
// order, offers each entry to one DeviceCalls and rebuilds what that kept. The rebuilt call must
// agree with the full one in log index, operation, result, injected mark and arguments. The host's
// state outlives a single test, hence the reset before and after each run.
constexpr char kKey[] = "Drivers\\Card\\a";
// The same path as kKey in the form the start functions take; the two must change together, or the
// starts would miss the key the test sets up.
constexpr char16_t kKey16[] = u"Drivers\\Card\\a";

std::uint64_t Number(DeviceHandle handle) { return reinterpret_cast<std::uintptr_t>(handle); }
// The inverse of Number, so that a row can stop a handle no start returned, such as 0x77.
DeviceHandle Handle(std::uint64_t number) {
  return reinterpret_cast<DeviceHandle>(static_cast<std::uintptr_t>(number));
}

struct DeviceCallCase {
  std::string name;
  std::function<void()> run;  // after a fresh boot with kKey a device key of child.dll
};

const std::vector<DeviceCallCase>& Cases() {
  static const std::vector<DeviceCallCase> cases = {
      {"a start and its stop, with the child's init and deinit",
       [] { StopDevice(StartDevice(kKey16, 7)); }},
      {"a key beyond ASCII, logged as UTF-16",
       [] {
         // One path in two spellings: UTF-8 bytes for the host's registry here, UTF-16 for the
         // start below.
         hostos::SetString("Drivers\\Card\\\xc3\xa9t\xc3\xa9", "Dll", "child.dll");
         StopDevice(StartDevice(u"Drivers\\Card\\\u00e9t\u00e9", 1));
       }},
      {"a start with parameters",
       [] {
         u8 data[2] = {1, 2};
         ChildParam params[] = {{u"Sckt", data, 2, 3}};
         int context = 0;
         StopDevice(StartDeviceWithParams(kKey16, params, 1, &context));
       }},
      {"a start with three parameters, and one with none",
       [] {
         u8 data[4] = {1, 2, 3, 4};
         ChildParam params[] = {
             {u"Sckt", data, 2, 3}, {u"Irq", data, 4, 4}, {u"Name", data, 4, 3}};
         int context = 0;
         StopDevice(StartDeviceWithParams(kKey16, params, 3, &context));
         StopDevice(StartDeviceWithParams(kKey16, nullptr, 0, nullptr));
       }},
      {"a start and a stop whose results were injected",
       [] {
         // Both injections must be in place before the nested call below, where the start runs
         // first and its result is what the stop is handed.
         hostos::FailAt("StartDevice", 1, 0x55);
         hostos::FailAt("StopDevice", 1, 0);
         StopDevice(Handle(Number(StartDevice(kKey16, 2))));
       }},
      {"a start that finds no key, and a stop of a handle never given",
       [] {
         StartDevice(u"Drivers\\Card\\none", 3);
         StopDevice(Handle(0x77));
       }},
      {"starts of several keys, one the start of another, and one key again: each its own text",
       [] {
         // This path begins with the whole of kKey, so a text looked up by its beginning alone
         // would come back as the wrong key. The stops also run in another order than the starts.
         hostos::SetString("Drivers\\Card\\ab", "Dll", "child.dll");
         hostos::SetString("Drivers\\Card\\b", "Dll", "other.dll");
         const DeviceHandle first = StartDevice(u"Drivers\\Card\\ab", 1);
         const DeviceHandle second = StartDevice(kKey16, 2);
         const DeviceHandle third = StartDevice(u"Drivers\\Card\\b", 3);
         const DeviceHandle fourth = StartDevice(kKey16, 4);
         StopDevice(third);
         StopDevice(first);
         StopDevice(fourth);
         StopDevice(second);
       }},
      {"a key longer than a block of kept texts, between short ones",
       [] {
         StartDevice(kKey16, 1);
         StartDevice(std::u16string(70000, u'k').c_str(), 2);
         StartDevice(kKey16, 3);
       }},
      {"starts enough that their keys fill more than one block of kept texts",
       [] {
         // Key lengths cycle from 17 to 56 characters, so each of the 40 keys recurs 75 times
         // while the second argument differs in every call.
         for (u32 i = 0; i < 3000; ++i) {
           const std::u16string key = u"Drivers\\Card\\none" + std::u16string(i % 40, u'x');
           StartDevice(key.c_str(), i);
         }
       }},
      {"a start whose init fails",
       [] {
         hostos::SetInitResult("child.dll", 0);
         StartDevice(kKey16, 4);
       }},
  };
  return cases;
}

class DeviceCallsTest : public ::testing::TestWithParam<DeviceCallCase> {
 protected:
  void TearDown() override { hostos::Reset(); }
};

TEST_P(DeviceCallsTest, EachComesBackAsTheLogsCall) {
  hostos::Reset();
  hostos::SetUnknownModulesExist(true);
  hostos::SetString(kKey, "Dll", "child.dll");
  GetParam().run();
  const std::set<std::string> deviceOps = {"StartDevice", "StartDeviceWithParams", "DeviceInit",
                                           "DeviceDeinit", "StopDevice"};
  sim::DeviceCalls brief;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < hostos::Calls().size(); ++i) {
    const hostos::CallRef ref = hostos::LoggedCall(i);
    const hostos::Call full = ref.Build();
    SCOPED_TRACE(hostos::Describe(full));
    const bool device = deviceOps.count(full.op) != 0;
    // Has to stop the test on a mismatch: back() below is this entry's record only if Take has
    // just kept it.
    ASSERT_EQ(brief.Take(ref), device);
    if (!device) continue;
    ++taken;
    const sim::KeptCall built = brief.Built(brief.All().back());
    // The index is the place in the whole log, counting the entries that are not device calls.
    EXPECT_EQ(built.index, i);
    EXPECT_EQ(built.call.op, full.op);
    EXPECT_EQ(built.call.result, full.result);
    EXPECT_EQ(built.call.injected, full.injected);
    EXPECT_TRUE(built.call.args == full.args) << hostos::Describe(built.call);
  }
  EXPECT_EQ(brief.All().size(), taken);
  EXPECT_GE(taken, 2u);  // every case starts and stops, or starts and inits
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceCallsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& row) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so "ASCII, logged" becomes "ASCII__logged". Row names must still
                           // differ after this.
                           for (char c : row.param.name) name += std::isalnum(c) ? c : '_';
                           return name;
                         });

}  // namespace
