// The operating-system operations that driver/ and probe/ call, and their types.
//
// Each build links exactly one implementation of these functions: platform/host (the emulated
// OS for tests and the simulator) or platform/wince (the device's core library).
//
// Contracts shared by every operation:
//   - strings are NUL-terminated UTF-16 (Utf16Char, platform/dialect.h);
//   - sizes, counts and codes are 32-bit unsigned; handles are opaque and pointer-sized, 0 is none;
//   - registry operations return 0 for success, otherwise an error code, after which there is
//     nothing to close and no output to read; none writes beyond the size it is given: what does
//     not fit is an error (kErrorMoreData);
//   - registry paths are relative to the local-machine root, separated by "\".
#ifndef VEXAMF_PLATFORM_PLATFORM_H
#define VEXAMF_PLATFORM_PLATFORM_H

#include "platform/dialect.h"
#include "platform/vocabulary.h"  // registry results and types, "Flags", the loader's limits

// Opaque handles. Nothing outside the platform looks inside them.
typedef struct PlatformKey* KeyHandle;
typedef struct PlatformModule* ModuleHandle;
typedef struct PlatformDevice* DeviceHandle;

// The address of an exported entry point, to be cast to its real type before the call.
typedef void (*EntryAddress)(void);

// The local-machine registry root. Sign-extended, as 64-bit desktop systems expect it.
#define LOCAL_MACHINE_ROOT ((KeyHandle)(iptr)(i32)0x80000002u)

// One named value handed to a device at start; the platform's own layout, 16 bytes on a 32-bit
// target.
struct ChildParam {
  const Utf16Char* name;  // NUL-terminated value name
  u8* data;               // copy of the value's data
  u32 size;               // bytes at data
  u32 type;               // registry type of the value
};

// ---- Registry -----------------------------------------------------------------------------------

// Opens parent\name (name may be a path of several components, or empty for parent itself).
u32 RegOpenKeyEx(KeyHandle parent, const Utf16Char* name, u32 options, u32 access, KeyHandle* key);

// Reports the value's type and byte size; copies the data unless data is null. *size is the
// buffer's size on entry and the value's size on return.
u32 RegQueryValueEx(KeyHandle key, const Utf16Char* name, u32* reserved, u32* type, u8* data,
                    u32* size);

u32 CloseKey(KeyHandle key);

// Copies the name of the subkey at index, NUL-terminated. *capacity is in UTF-16 units, the NUL
// included; on success it becomes the name's length without the NUL. kErrorNoMoreItems when index
// is past the last subkey.
u32 EnumSubkey(KeyHandle key, u32 index, Utf16Char* name, u32* capacity, u32* reserved,
               Utf16Char* className, u32* classCapacity, void* lastWriteTime);

// Reports the subkey count and the longest subkey name in units without the NUL. Every output
// may be null.
u32 QueryKeyInfo(KeyHandle key, Utf16Char* className, u32* classCapacity, u32* reserved,
                 u32* subkeyCount, u32* longestSubkeyName, u32* longestClass, u32* valueCount,
                 u32* longestValueName, u32* longestValueData, u32* securityDescriptorSize,
                 void* lastWriteTime);

// ---- Memory -------------------------------------------------------------------------------------

// A fixed block of size bytes, contents undefined, or null.
void* AllocBlock(u32 flags, u32 size);

// Releases a block from AllocBlock. 0 when the block was freed, the block itself otherwise.
uptr FreeBlock(void* block);

// ---- Strings ------------------------------------------------------------------------------------

// UTF-16 units before the NUL.
u32 Utf16Length(const Utf16Char* text);

// Copies source, NUL included, to destination.
Utf16Char* Utf16Copy(Utf16Char* destination, const Utf16Char* source);

// ---- Modules ------------------------------------------------------------------------------------

ModuleHandle LoadModule(const Utf16Char* fileName);
ModuleHandle LoadDriverModule(const Utf16Char* fileName);
EntryAddress FindEntry(ModuleHandle module, const Utf16Char* entryName);
u32 FreeModule(ModuleHandle module);

// ---- Devices ------------------------------------------------------------------------------------

// Start the device that the key describes; its handle, or 0 when none was started.
DeviceHandle StartDevice(const Utf16Char* keyPath, u32 context);
DeviceHandle StartDeviceWithParams(const Utf16Char* keyPath, ChildParam* params, u32 count,
                                   void* context);
u32 StopDevice(DeviceHandle device);

// The device key that the active key names, opened; the caller closes it. Null when none.
KeyHandle OpenOwnDriverKey(const Utf16Char* activeKeyPath);

// ---- Other --------------------------------------------------------------------------------------

u32 WaitMs(u32 milliseconds);
u32 LastErrorCode(void);

// Formatted UTF-16 text to the debug output: "%s" takes a UTF-16 string, "%d" a 32-bit integer.
void DebugPrint(const Utf16Char* format, ...);

// Thread starts and ends are no longer reported to the module's entry routine.
u32 DropThreadNotifications(ModuleHandle ownModule);

#endif  // VEXAMF_PLATFORM_PLATFORM_H
