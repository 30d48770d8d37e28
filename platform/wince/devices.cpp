// Starting and stopping child devices through the device manager, and finding a device's key.
#include <stddef.h>

#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

// The device manager reads the parameter entries in its own record layout: the value's name, its
// data, the data's size in bytes and its registry type, in that order, each pointer or 32-bit
// field at its natural alignment. ChildParam is that record, here as on the device.
static_assert(offsetof(ChildParam, name) == 0, "registry entry: name first");
static_assert(offsetof(ChildParam, data) == sizeof(void*), "registry entry: data second");
static_assert(offsetof(ChildParam, size) == 2 * sizeof(void*), "registry entry: size third");
static_assert(offsetof(ChildParam, type) == 2 * sizeof(void*) + 4, "registry entry: type last");
static_assert(sizeof(ChildParam) == 2 * sizeof(void*) + 8, "registry entry: no trailing fields");

DeviceHandle StartDevice(const char16_t* keyPath, u32 context) {
  return static_cast<DeviceHandle>(ActivateDevice(wince::Wide(keyPath), context));
}

DeviceHandle StartDeviceWithParams(const char16_t* keyPath, ChildParam* params, u32 count,
                                   void* context) {
  return static_cast<DeviceHandle>(ActivateDeviceEx(wince::Wide(keyPath), params, count, context));
}

u32 StopDevice(DeviceHandle device) { return static_cast<u32>(DeactivateDevice(device)); }

KeyHandle OpenOwnDriverKey(const char16_t* activeKeyPath) {
  return reinterpret_cast<KeyHandle>(OpenDeviceKey(wince::Wide(activeKeyPath)));
}
