// The device manager's calls. The desktop has no device manager, so these stand in for it: a
// start records the key and a deep copy of every parameter entry and gives the device handle k for
// the k-th start (0 for a key told to fail), a stop records the handle, and OpenDeviceKey opens
// the key that "Key" of the active key names, as the device's does.
#include "windows/coredll/device_manager.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "windows/coredll/bench.h"
#include "windows/harness/outcome.h"

namespace {

struct DeviceManager {
  std::uintptr_t starts = 0;
  std::set<std::uintptr_t> live;
  std::vector<std::wstring> failing;
};

DeviceManager& State() {
  static DeviceManager state;
  return state;
}

// Registry names compare without regard to case, on the device as on the desktop.
bool SameKey(const std::wstring& a, LPCWSTR b) {
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

HANDLE Start(LPCWSTR key, const std::vector<outcome::Param>* params) {
  DeviceManager& state = State();
  const std::uintptr_t ordinal = ++state.starts;
  bool fails = false;
  for (const std::wstring& failing : state.failing) fails = fails || SameKey(failing, key);
  const std::uintptr_t handle = fails ? 0 : ordinal;
  if (handle != 0) state.live.insert(handle);
  bench::Record(outcome::Start(bench::Utf8(key), params, handle));
  return fails ? bench::FailureHandle() : reinterpret_cast<HANDLE>(handle);
}

// One entry of the parameter array, in the device manager's record layout (see
// platform/wince/devices.cpp): name, data, size in bytes, registry type.
struct RegistryEntry {
  LPCWSTR name;
  LPBYTE data;
  DWORD size;
  DWORD type;
};

}  // namespace

namespace bench {
void ResetDeviceManager() { State() = DeviceManager{}; }
}  // namespace bench

extern "C" {

void BenchFailStart(const wchar_t* key) { State().failing.emplace_back(key); }

HANDLE WINAPI Shim_ActivateDevice(LPCWSTR deviceKey, DWORD clientInfo) {
  (void)clientInfo;
  return Start(deviceKey, nullptr);
}

HANDLE WINAPI Shim_ActivateDeviceEx(LPCWSTR deviceKey, LPCVOID registryEntries, DWORD entryCount,
                                    LPVOID param) {
  (void)param;
  const auto* entries = static_cast<const RegistryEntry*>(registryEntries);
  std::vector<outcome::Param> copies;
  for (DWORD i = 0; entries != nullptr && i < entryCount; ++i) {
    outcome::Param copy;
    copy.name = bench::Utf8(entries[i].name);
    copy.type = entries[i].type;
    copy.size = entries[i].size;
    if (entries[i].data != nullptr) copy.data.assign(entries[i].data, entries[i].data + entries[i].size);
    copies.push_back(std::move(copy));
  }
  return Start(deviceKey, &copies);
}

BOOL WINAPI Shim_DeactivateDevice(HANDLE device) {
  const auto handle = reinterpret_cast<std::uintptr_t>(device);
  bench::Record(outcome::Stop(handle));
  return State().live.erase(handle) != 0 ? TRUE : FALSE;
}

// The failure value of OpenDeviceKey (bench.h), remembered as given.
static HKEY NoDeviceKey() {
  bench::deviceKeyFailed = true;
  return static_cast<HKEY>(bench::FailureHandle());
}

// Device only. Opened for reading: see Shim_RegOpenKeyExW for why the desktop needs it.
HKEY WINAPI Shim_OpenDeviceKey(LPCWSTR activeKey) {
  HKEY active = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, activeKey, 0, KEY_READ, &active) != ERROR_SUCCESS) {
    return NoDeviceKey();
  }
  wchar_t path[256] = {};
  DWORD bytes = sizeof path - sizeof path[0];  // room for a NUL behind whatever is stored
  const LONG read =
      RegQueryValueExW(active, L"Key", nullptr, nullptr, reinterpret_cast<LPBYTE>(path), &bytes);
  RegCloseKey(active);
  if (read != ERROR_SUCCESS) return NoDeviceKey();
  HKEY device = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &device) != ERROR_SUCCESS) {
    return NoDeviceKey();
  }
  ++bench::openKeys;
  return device;
}

}  // extern "C"
