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

DeviceHandle StartDevice(const Utf16Char* keyPath, u32 context) {
  return static_cast<DeviceHandle>(ActivateDevice(wince::Wide(keyPath), context));
}

DeviceHandle StartDeviceWithParams(const Utf16Char* keyPath, ChildParam* params, u32 count,
                                   void* context) {
  return static_cast<DeviceHandle>(ActivateDeviceEx(wince::Wide(keyPath), params, count, context));
}

u32 StopDevice(DeviceHandle device) { return static_cast<u32>(DeactivateDevice(device)); }

KeyHandle OpenOwnDriverKey(const Utf16Char* activeKeyPath) {
  return reinterpret_cast<KeyHandle>(OpenDeviceKey(wince::Wide(activeKeyPath)));
}
