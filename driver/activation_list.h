// The record of activated children that Init and Enum return and Deinit takes apart, and the
// three kinds of operation the loader calls.
#ifndef VEXAMF_DRIVER_ACTIVATION_LIST_H
#define VEXAMF_DRIVER_ACTIVATION_LIST_H

#include "platform/platform.h"

// Starts one device child: its full key path and the parameter list the loader was given (null
// for Enum). Returns the device handle, 0 when no device was started.
typedef DeviceHandle (*ActivateFn)(const char16_t* keyPath, void* paramList);

// Stops one device child; its result is not used. The platform's StopDevice has this type.
typedef u32 (*DeactivateFn)(DeviceHandle device);

// A child library's entry function: the child's full key path; its result is not used.
typedef u32 (*ChildEntryFn)(const char16_t* keyPath);

// One heap block: this header, then one DeviceHandle slot per subkey the key had when the load
// began. Slots at and beyond count are never read.
struct ActivationList {
  u32 count;                // slots filled, one per activation, 0 results included
  ActivateFn activate;      // the loader's activate operation
  DeactivateFn deactivate;  // may be null; only Deinit calls it
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ActivationList) == 12, "the device's list header is three 32-bit fields");
static_assert(sizeof(DeviceHandle) == 4, "the device's slots are 32 bits");
static_assert(sizeof(ChildParam) == 16, "the device's parameter entry is four 32-bit fields");
#endif

// The slots follow the header directly.
inline DeviceHandle* ActivationSlots(ActivationList* list) {
  return reinterpret_cast<DeviceHandle*>(reinterpret_cast<u8*>(list) + sizeof(ActivationList));
}

#endif  // VEXAMF_DRIVER_ACTIVATION_LIST_H
