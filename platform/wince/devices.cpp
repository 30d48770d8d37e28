// Starting and stopping child devices through the device manager, and finding a device's key.
#include <stddef.h>

#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

// The device manager reads the parameter entries in its own record layout: the value's name, its
// data, the data's size in bytes and its registry type, in that order, each pointer or 32-bit
// field at its natural alignment. ChildParam is that record, here as on the device.
VEXAMF_STATIC_ASSERT(offsetof(ChildParam, name) == 0, registry_entry_name_first);
VEXAMF_STATIC_ASSERT(offsetof(ChildParam, data) == sizeof(void*), registry_entry_data_second);
VEXAMF_STATIC_ASSERT(offsetof(ChildParam, size) == 2 * sizeof(void*), registry_entry_size_third);
VEXAMF_STATIC_ASSERT(offsetof(ChildParam, type) == 2 * sizeof(void*) + 4, registry_entry_type_last);
VEXAMF_STATIC_ASSERT(sizeof(ChildParam) == 2 * sizeof(void*) + 8, registry_entry_no_more_fields);

// ActivateDevice, ActivateDeviceEx and OpenDeviceKey fail with null in some versions of the
// platform's documentation and with INVALID_HANDLE_VALUE (all bits set) in others. The platform
// operations promise 0 for "none": a failed start is stored as 0 and never stopped, a device key
// that did not open is never read or closed. So either form of failure becomes 0 here.
static uptr HandleOrNone(const void* handle) {
  const uptr value = reinterpret_cast<uptr>(handle);
  return value == ~static_cast<uptr>(0) ? 0 : value;
}

DeviceHandle StartDevice(const Utf16Char* keyPath, u32 context) {
  return reinterpret_cast<DeviceHandle>(
      HandleOrNone(ActivateDevice(wince::Wide(keyPath), context)));
}

DeviceHandle StartDeviceWithParams(const Utf16Char* keyPath, ChildParam* params, u32 count,
                                   void* context) {
  return reinterpret_cast<DeviceHandle>(
      HandleOrNone(ActivateDeviceEx(wince::Wide(keyPath), params, count, context)));
}

u32 StopDevice(DeviceHandle device) { return static_cast<u32>(DeactivateDevice(device)); }

KeyHandle OpenOwnDriverKey(const Utf16Char* activeKeyPath) {
  return reinterpret_cast<KeyHandle>(HandleOrNone(OpenDeviceKey(wince::Wide(activeKeyPath))));
}
