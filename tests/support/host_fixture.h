// What the tests share: a fixture that boots the emulated OS afresh and checks at the end that
// nothing is left behind, recording activate and deactivate operations, and a brief form of the
// call log for pinning call sequences.
#ifndef VEXAMF_TESTS_SUPPORT_HOST_FIXTURE_H
#define VEXAMF_TESTS_SUPPORT_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_os.h"

namespace testsupport {

// Boots the emulated OS before each test; after it, no heap block and no registry key may be left
// (a test that keeps a block on purpose lowers expectedLiveBlocks).
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::size_t expectedLiveBlocks = 0;
};

// An activate operation that logs "Activate" (key, params) into the call log and returns the
// handle that activateResult gives for the key (by default 0x100 + the activation's number).
DeviceHandle RecordingActivate(const char16_t* keyPath, void* paramList);
// A deactivate operation that logs "Deactivate" (handle).
u32 RecordingDeactivate(DeviceHandle device);
extern std::function<std::uintptr_t(const std::string& key, int number)> activateResult;
extern std::function<void(const std::string& key)> activateHook;  // runs inside each activation

// One line per call: the operation, its main argument, and its result when it is a status code:
// "EnumSubkey(2)=259", "RegQueryValueEx(Order)=0", "Activate(Drivers\X\a)".
std::string Brief(const hostos::Call& call);
std::vector<std::string> BriefCalls(const std::vector<std::string>& only = {});

// The bytes of text as the registry stores UTF-16: little-endian units, exactly those given.
hostos::Bytes Utf16Bytes(std::u16string_view text);

// The key at path below the local-machine root, opened; the test closes it.
KeyHandle OpenKey(const char16_t* path);

inline DeviceHandle AsDevice(std::uintptr_t value) { return reinterpret_cast<DeviceHandle>(value); }
inline std::uintptr_t AsNumber(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace testsupport

#endif  // VEXAMF_TESTS_SUPPORT_HOST_FIXTURE_H
