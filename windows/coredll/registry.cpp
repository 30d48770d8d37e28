// The core library's registry functions, forwarded to the desktop's.
#include <windows.h>

#include "windows/coredll/bench.h"

extern "C" {

// Device and desktop differ here: the device ignores the access mask, so the driver passes 0 and
// can read every key it opens. The desktop grants only what the mask asks for: a key opened with 0
// cannot be read (RegQueryValueExW gives 5, access denied, under Wine and Windows alike). So read
// access is added to whatever the caller asked for.
LONG WINAPI Shim_RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM samDesired,
                               PHKEY result) {
  if (bench::UsesFailedDeviceKey(parent, "RegOpenKeyExW")) return ERROR_INVALID_HANDLE;
  const LONG status = RegOpenKeyExW(parent, subKey, options, samDesired | KEY_READ, result);
  if (status == ERROR_SUCCESS) ++bench::openKeys;
  return status;
}

LONG WINAPI Shim_RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                  LPBYTE data, LPDWORD dataBytes) {
  if (bench::UsesFailedDeviceKey(key, "RegQueryValueExW")) return ERROR_INVALID_HANDLE;
  return RegQueryValueExW(key, valueName, reserved, type, data, dataBytes);
}

LONG WINAPI Shim_RegCloseKey(HKEY key) {
  if (bench::UsesFailedDeviceKey(key, "RegCloseKey")) return ERROR_INVALID_HANDLE;
  const LONG status = RegCloseKey(key);
  if (status == ERROR_SUCCESS) --bench::openKeys;
  return status;
}

// The device and the desktop both give 234 (more data) for a name that does not fit, and 259
// (no more items) past the last subkey. Their enumeration orders differ: see the scenarios'
// registry files (tests/fidelity/scenarios).
LONG WINAPI Shim_RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameUnits,
                               LPDWORD reserved, LPWSTR className, LPDWORD classUnits,
                               PFILETIME lastWriteTime) {
  if (bench::UsesFailedDeviceKey(key, "RegEnumKeyExW")) return ERROR_INVALID_HANDLE;
  return RegEnumKeyExW(key, index, name, nameUnits, reserved, className, classUnits,
                       lastWriteTime);
}

LONG WINAPI Shim_RegQueryInfoKeyW(HKEY key, LPWSTR className, LPDWORD classUnits, LPDWORD reserved,
                                  LPDWORD subKeys, LPDWORD longestSubKey, LPDWORD longestClass,
                                  LPDWORD values, LPDWORD longestValueName,
                                  LPDWORD longestValueData, LPDWORD securityDescriptorBytes,
                                  PFILETIME lastWriteTime) {
  if (bench::UsesFailedDeviceKey(key, "RegQueryInfoKeyW")) return ERROR_INVALID_HANDLE;
  return RegQueryInfoKeyW(key, className, classUnits, reserved, subKeys, longestSubKey,
                          longestClass, values, longestValueName, longestValueData,
                          securityDescriptorBytes, lastWriteTime);
}

}  // extern "C"
