// The functions of the device's core library, "COREDLL.dll", that platform/wince calls, declared
// here by their documented names and parameter lists. Nothing here comes from a platform header:
// the types are spelled out below with the widths the library's calling convention gives them.
//
// The same declarations serve two builds:
//   - the device build (32-bit ARM, the platform's own compiler), where COREDLL.dll is the
//   system's;
//   - the desktop build of vexamf.dll (mingw-w64, 32-bit x86), where COREDLL.dll is our own
//     (windows/coredll), forwarding to the desktop's functions or standing in for them.
// Where the device and the desktop differ, the difference is written down at the declaration and
// handled in windows/coredll.
#ifndef VEXAMF_PLATFORM_WINCE_COREDLL_H
#define VEXAMF_PLATFORM_WINCE_COREDLL_H

#include "platform/dialect.h"

// The library's calling convention and import marker (platform/dialect.h): ARM and x86_64 have
// one convention each; 32-bit x86 (the desktop build, and the device emulator's processor) has
// __stdcall, whose link names carry the bytes of arguments (coredll.def).
#define COREDLL_API VEXAMF_WINAPI
#define COREDLL_IMPORT VEXAMF_IMPORT

// The library's wide characters are 16-bit UTF-16 units on the device and on Windows alike.
VEXAMF_STATIC_ASSERT(sizeof(wchar_t) == 2, coredll_wide_strings_are_16_bit);

typedef i32 CeLong;                       // LONG: registry results
typedef u32 CeDword;                      // DWORD
typedef i32 CeBool;                       // BOOL: non-zero is success
typedef struct CeKeyObject* CeKey;        // HKEY
typedef struct CeModuleObject* CeModule;  // HMODULE / HINSTANCE
typedef void* CeHandle;                   // HANDLE of a started device
typedef void* CeLocal;                    // HLOCAL
typedef void (*CeProc)(void);  // FARPROC: an entry point, cast to its real type before the call
struct CeFileTime {            // FILETIME; the driver never asks for one
  CeDword low;
  CeDword high;
};

VEXAMF_STATIC_ASSERT(sizeof(CeLong) == 4 && sizeof(CeDword) == 4 && sizeof(CeBool) == 4,
                     coredll_integers_are_32_bits);

extern "C" {

// ---- Registry ----------------------------------------------------------------------------------
// The device ignores the access mask (samDesired) and options; the desktop grants only what the
// mask asks for, so a key opened with 0 cannot be read there. The driver passes 0, as the device
// expects; our desktop COREDLL.dll adds read access (windows/coredll/registry.cpp).
COREDLL_IMPORT CeLong COREDLL_API RegOpenKeyExW(CeKey parent, const wchar_t* subKey,
                                                CeDword options, CeDword samDesired, CeKey* result);
COREDLL_IMPORT CeLong COREDLL_API RegQueryValueExW(CeKey key, const wchar_t* valueName,
                                                   CeDword* reserved, CeDword* type, u8* data,
                                                   CeDword* dataBytes);
COREDLL_IMPORT CeLong COREDLL_API RegCloseKey(CeKey key);
// nameUnits: in UTF-16 units, the NUL included, on entry; the name's length without it on return.
COREDLL_IMPORT CeLong COREDLL_API RegEnumKeyExW(CeKey key, CeDword index, wchar_t* name,
                                                CeDword* nameUnits, CeDword* reserved,
                                                wchar_t* className, CeDword* classUnits,
                                                CeFileTime* lastWriteTime);
COREDLL_IMPORT CeLong COREDLL_API RegQueryInfoKeyW(
    CeKey key, wchar_t* className, CeDword* classUnits, CeDword* reserved, CeDword* subKeys,
    CeDword* longestSubKey, CeDword* longestClass, CeDword* values, CeDword* longestValueName,
    CeDword* longestValueData, CeDword* securityDescriptorBytes, CeFileTime* lastWriteTime);

// ---- Local heap --------------------------------------------------------------------------------
// The device documents the size as UINT, the desktop as SIZE_T: the same 32 bits on the device;
// size_t is right for both.
COREDLL_IMPORT CeLocal COREDLL_API LocalAlloc(u32 flags, size_t bytes);
COREDLL_IMPORT CeLocal COREDLL_API LocalFree(CeLocal block);  // null once freed

// ---- C library string functions ----------------------------------------------------------------
// The device's core library exports these itself; on the desktop they live in the C run-time
// library, so our COREDLL.dll provides them.
COREDLL_IMPORT size_t VEXAMF_CDECL wcslen(const wchar_t* text);
COREDLL_IMPORT wchar_t* VEXAMF_CDECL wcscpy(wchar_t* destination, const wchar_t* source);

// ---- Libraries ---------------------------------------------------------------------------------
COREDLL_IMPORT CeModule COREDLL_API LoadLibraryW(const wchar_t* fileName);
// Device only: loads a driver library into memory that is never paged out. The desktop has no
// such call; our COREDLL.dll loads the library as LoadLibraryW does and records which way.
COREDLL_IMPORT CeModule COREDLL_API LoadDriver(const wchar_t* fileName);
// Device only: the desktop looks exports up by an 8-bit name (GetProcAddress); our COREDLL.dll
// narrows the UTF-16 name and looks that up.
COREDLL_IMPORT CeProc COREDLL_API GetProcAddressW(CeModule module, const wchar_t* procName);
COREDLL_IMPORT CeBool COREDLL_API FreeLibrary(CeModule module);

// ---- Device manager (device only; our COREDLL.dll stands in for it on the desktop) -------------
// ActivateDevice, ActivateDeviceEx and OpenDeviceKey fail with null or with INVALID_HANDLE_VALUE
// (all bits set), as versions of the documentation differ; devices.cpp takes both.
COREDLL_IMPORT CeHandle COREDLL_API ActivateDevice(const wchar_t* deviceKey, CeDword clientInfo);
// registryEntries: an array of entries in ChildParam's layout (name, data, size, type).
COREDLL_IMPORT CeHandle COREDLL_API ActivateDeviceEx(const wchar_t* deviceKey,
                                                     const void* registryEntries,
                                                     CeDword entryCount, void* param);
COREDLL_IMPORT CeBool COREDLL_API DeactivateDevice(CeHandle device);
COREDLL_IMPORT CeKey COREDLL_API OpenDeviceKey(const wchar_t* activeKey);

// ---- Other -------------------------------------------------------------------------------------
COREDLL_IMPORT void COREDLL_API Sleep(CeDword milliseconds);
COREDLL_IMPORT CeDword COREDLL_API GetLastError(void);
// Device only: formatted text to the kernel's debug output; "%s" takes a wide string. Always
// VEXAMF_CDECL, as every function with a variable argument list.
COREDLL_IMPORT void VEXAMF_CDECL NKDbgPrintfW(const wchar_t* format, ...);
COREDLL_IMPORT CeBool COREDLL_API DisableThreadLibraryCalls(CeModule module);

}  // extern "C"

#endif  // VEXAMF_PLATFORM_WINCE_COREDLL_H
