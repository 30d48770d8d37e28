// The registry operations over the core library's registry functions.
//
// The local-machine root is the library's predefined key (0x80000002, sign-extended on a 64-bit
// desktop, as platform.h defines it). Results are the library's own error codes, which are the
// codes platform.h names (2, 87, 234, 259).
#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

u32 RegOpenKeyEx(KeyHandle parent, const Utf16Char* name, u32 options, u32 access, KeyHandle* key) {
  // access goes on as the driver gives it (0): the device ignores it. The desktop does not, and
  // our desktop COREDLL.dll adds read access there (windows/coredll/registry.cpp).
  return static_cast<u32>(RegOpenKeyExW(wince::Key(parent), wince::Wide(name), options, access,
                                        reinterpret_cast<CeKey*>(key)));
}

u32 RegQueryValueEx(KeyHandle key, const Utf16Char* name, u32* reserved, u32* type, u8* data,
                    u32* size) {
  return static_cast<u32>(
      RegQueryValueExW(wince::Key(key), wince::Wide(name), reserved, type, data, size));
}

u32 CloseKey(KeyHandle key) { return static_cast<u32>(RegCloseKey(wince::Key(key))); }

u32 EnumSubkey(KeyHandle key, u32 index, Utf16Char* name, u32* capacity, u32* reserved,
               Utf16Char* className, u32* classCapacity, void* lastWriteTime) {
  return static_cast<u32>(RegEnumKeyExW(wince::Key(key), index, wince::Wide(name), capacity,
                                        reserved, wince::Wide(className), classCapacity,
                                        static_cast<CeFileTime*>(lastWriteTime)));
}

u32 QueryKeyInfo(KeyHandle key, Utf16Char* className, u32* classCapacity, u32* reserved,
                 u32* subkeyCount, u32* longestSubkeyName, u32* longestClass, u32* valueCount,
                 u32* longestValueName, u32* longestValueData, u32* securityDescriptorSize,
                 void* lastWriteTime) {
  return static_cast<u32>(RegQueryInfoKeyW(
      wince::Key(key), wince::Wide(className), classCapacity, reserved, subkeyCount,
      longestSubkeyName, longestClass, valueCount, longestValueName, longestValueData,
      securityDescriptorSize, static_cast<CeFileTime*>(lastWriteTime)));
}
