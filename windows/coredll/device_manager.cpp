// The device manager's calls. The desktop has no device manager, so these stand in for it, as
// the emulated OS's does (platform/host/devices.cpp, whose header says what the platform does):
// a start checks the device key ("Dll", "Flags" 0x4, 0x2 and 0x8, "Prefix"), loads the child's
// library, makes a fresh numbered active key under "Drivers\Active" ("Key", "Hnd", then
// "ClientInfo" or the entries) and calls the child's init entry with its path; 0 undoes the start.
// A stop calls the child's deinit entry, removes the active key and releases the library. The
// device handle is k for the k-th start (0 when none was started); a key told to fail gives 0
// before anything is read; a failed start answers as bench::FailureHandle() says. None of the device manager's own registry reads or library loads is
// recorded: they are not the driver's calls. OpenDeviceKey opens the key that "Key" of the active
// key names, as the device's does.
#include "windows/coredll/device_manager.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vocabulary.h"
#include "windows/coredll/bench.h"
#include "windows/outcome/outcome.h"

namespace {

constexpr wchar_t kActiveRoot[] = L"Drivers\\Active";
// "Flags" (platform/vocabulary.h): kFlagLoadModule means nothing here, the desktop has one loader.

// A device child's init and deinit entries, as the device's device manager calls them.
using InitEntry = DWORD (*)(LPCWSTR activeKey, LPVOID param);
using DeinitEntry = BOOL (*)(DWORD context);

struct LiveDevice {
  std::uintptr_t handle = 0;
  std::wstring activeKey;
  HMODULE module = nullptr;
  std::string dll;
  std::string deinitName;
  DeinitEntry deinit = nullptr;
  DWORD context = 0;
};

struct DeviceManager {
  std::uintptr_t starts = 0;
  unsigned long nextActive = 0;
  std::vector<LiveDevice> live;
  std::vector<std::wstring> failing;
};

DeviceManager& State() {
  static DeviceManager state;
  return state;
}

// Registry names compare without regard to case, on the device as on the desktop.
bool SameName(const std::wstring& a, LPCWSTR b) {
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A string value up to its first NUL; false when it is missing or not a string.
bool StringValue(HKEY key, LPCWSTR name, std::wstring& out) {
  wchar_t text[260] = {};
  DWORD type = 0;
  DWORD bytes = sizeof text - sizeof text[0];
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &bytes) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  out = text;
  return true;
}

DWORD NumberValue(HKEY key, LPCWSTR name) {
  DWORD number = 0;
  DWORD type = 0;
  DWORD bytes = sizeof number;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof number) {
    return 0;
  }
  return number;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
  return out;
}

// The subkey names of "Drivers\Active" (none when it does not exist).
std::vector<std::wstring> ActiveKeyNames() {
  std::vector<std::wstring> names;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kActiveRoot, 0, KEY_READ, &root) != ERROR_SUCCESS) {
    return names;
  }
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  RegCloseKey(root);
  return names;
}

// A fresh numbered subkey of "Drivers\Active": above every number in use and every one given out.
std::wstring FreshActiveKey() {
  DeviceManager& state = State();
  unsigned long next = state.nextActive;
  for (const std::wstring& name : ActiveKeyNames()) {
    bool digits = !name.empty() && name.size() <= 9;
    unsigned long number = 0;
    for (wchar_t c : name) {
      digits = digits && c >= L'0' && c <= L'9';
      number = number * 10 + static_cast<unsigned long>(c - L'0');
    }
    if (digits) next = std::max(next, number + 1);
  }
  state.nextActive = next + 1;
  wchar_t path[64];
  std::swprintf(path, 64, L"%ls\\%02lu", kActiveRoot, next);
  return path;
}

void WriteValue(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
  RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

void DeleteActiveKey(const std::wstring& path) { RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()); }

// The device manager's work for one start: the handle, or 0 with nothing left behind. `lines`
// receives what the child's init did, recorded after the start's own line.
std::uintptr_t StartFromKey(LPCWSTR keyPath, const std::vector<outcome::Param>* params,
                            DWORD clientInfo, std::uintptr_t ordinal, std::string& initLine) {
  DeviceManager& state = State();
  for (const std::wstring& failing : state.failing) {
    if (SameName(failing, keyPath)) return 0;
  }
  HKEY device = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &device) != ERROR_SUCCESS) return 0;
  std::wstring dll;
  std::wstring prefix;
  const bool hasDll = StringValue(device, L"Dll", dll) && !dll.empty();
  const DWORD flags = NumberValue(device, L"Flags");
  const bool hasPrefix = StringValue(device, L"Prefix", prefix) && !prefix.empty();
  RegCloseKey(device);
  if (!hasDll || (flags & kFlagSkip) != 0) return 0;
  HMODULE module = LoadLibraryW(dll.c_str());
  if (module == nullptr) return 0;
  const std::string stem =
      hasPrefix && (flags & kFlagNakedEntries) == 0 ? Narrow(prefix) + "_" : std::string();
  const std::string initName = stem + "Init";
  const std::string deinitName = stem + "Deinit";
  auto init = reinterpret_cast<InitEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, initName.c_str())));
  if (init == nullptr) {
    FreeLibrary(module);
    return 0;
  }

  const std::wstring activeKey = FreshActiveKey();
  HKEY active = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, activeKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &active, nullptr) != ERROR_SUCCESS) {
    FreeLibrary(module);
    return 0;
  }
  const std::wstring keyText(keyPath);
  WriteValue(active, L"Key", REG_SZ, keyText.c_str(),
             static_cast<DWORD>((keyText.size() + 1) * sizeof(wchar_t)));
  const DWORD hnd = static_cast<DWORD>(ordinal);
  WriteValue(active, L"Hnd", REG_DWORD, &hnd, sizeof hnd);
  if (params == nullptr) {
    WriteValue(active, L"ClientInfo", REG_DWORD, &clientInfo, sizeof clientInfo);
  } else {
    for (const outcome::Param& entry : *params) {
      std::wstring name(entry.name.begin(), entry.name.end());  // ASCII names, as the driver's
      if (SameName(name, L"Key") || SameName(name, L"Hnd")) continue;  // the device manager's own
      WriteValue(active, name, entry.type, entry.data.data(), static_cast<DWORD>(entry.data.size()));
    }
  }
  RegCloseKey(active);

  const DWORD context = init(activeKey.c_str(), reinterpret_cast<LPVOID>(std::uintptr_t{clientInfo}));
  initLine = outcome::DeviceInit(Narrow(dll), initName, bench::Utf8(activeKey.c_str()), context != 0);
  if (context == 0) {
    DeleteActiveKey(activeKey);
    FreeLibrary(module);
    return 0;
  }
  auto deinit = reinterpret_cast<DeinitEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, deinitName.c_str())));
  state.live.push_back({ordinal, activeKey, module, Narrow(dll), deinitName, deinit, context});
  return ordinal;
}

HANDLE Start(LPCWSTR key, const std::vector<outcome::Param>* params, DWORD clientInfo) {
  const std::uintptr_t ordinal = ++State().starts;
  std::string initLine;
  const std::uintptr_t handle = StartFromKey(key, params, clientInfo, ordinal, initLine);
  bench::Record(outcome::Start(bench::Utf8(key), params, handle));
  if (!initLine.empty()) bench::Record(initLine);
  return handle == 0 ? bench::FailureHandle() : reinterpret_cast<HANDLE>(handle);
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
void ResetDeviceManager() {
  // Active keys a device manager made in an earlier run (they hold "Hnd") would shift the numbers.
  for (const std::wstring& name : ActiveKeyNames()) {
    const std::wstring path = std::wstring(kActiveRoot) + L"\\" + name;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), L"Hnd", RRF_RT_REG_DWORD, nullptr, nullptr,
                     nullptr) == ERROR_SUCCESS) {
      DeleteActiveKey(path);
    }
  }
  State() = DeviceManager{};
}
}  // namespace bench

extern "C" {

void BenchFailStart(const wchar_t* key) { State().failing.emplace_back(key); }

HANDLE WINAPI Shim_ActivateDevice(LPCWSTR deviceKey, DWORD clientInfo) {
  return Start(deviceKey, nullptr, clientInfo);
}

HANDLE WINAPI Shim_ActivateDeviceEx(LPCWSTR deviceKey, LPCVOID registryEntries, DWORD entryCount,
                                    LPVOID param) {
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
  return Start(deviceKey, &copies, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(param)));
}

BOOL WINAPI Shim_DeactivateDevice(HANDLE device) {
  const auto handle = reinterpret_cast<std::uintptr_t>(device);
  bench::Record(outcome::Stop(handle));
  std::vector<LiveDevice>& live = State().live;
  const auto found = std::find_if(live.begin(), live.end(),
                                  [&](const LiveDevice& d) { return d.handle == handle; });
  if (found == live.end()) return FALSE;
  const LiveDevice stopped = *found;
  live.erase(found);
  if (stopped.deinit != nullptr) {
    stopped.deinit(stopped.context);
    bench::Record(outcome::DeviceDeinit(stopped.dll, stopped.deinitName));
  }
  DeleteActiveKey(stopped.activeKey);
  FreeLibrary(stopped.module);
  return TRUE;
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
