// The record of activated children that Init and Enum return and Deinit takes apart, and the
// three kinds of operation the loader calls.
#ifndef VEXAMF_DRIVER_ACTIVATION_LIST_H
#define VEXAMF_DRIVER_ACTIVATION_LIST_H

#include "platform/platform.h"

// Starts one device child: its full key path and the parameter list the loader was given (null
// for Enum). Returns the device handle, 0 when no device was started.
typedef DeviceHandle (*ActivateFn)(const Utf16Char* keyPath, void* paramList);

// Stops one device child; its result is not used. The platform's StopDevice has this type.
typedef u32 (*DeactivateFn)(DeviceHandle device);

// A child library's entry function: the child's full key path; its result is not used.
typedef u32 (*ChildEntryFn)(const Utf16Char* keyPath);

// One heap block: this header, then one DeviceHandle slot per subkey the key had when the load
// began. Slots at and beyond count are never read.
struct ActivationList {
  u32 count;                // slots filled, one per activation, 0 results included
  ActivateFn activate;      // the loader's activate operation
  DeactivateFn deactivate;  // may be null; only Deinit calls it
};

// On a 32-bit target, as the device is: the list header is three 32-bit fields, each slot 32 bits,
// a parameter entry four 32-bit fields.
VEXAMF_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ActivationList) == 12, device_list_header);
VEXAMF_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(DeviceHandle) == 4, device_list_slot);
VEXAMF_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ChildParam) == 16, device_parameter_entry);

// The slots follow the header directly.
inline DeviceHandle* ActivationSlots(ActivationList* list) {
  return reinterpret_cast<DeviceHandle*>(reinterpret_cast<u8*>(list) + sizeof(ActivationList));
}

#endif  // VEXAMF_DRIVER_ACTIVATION_LIST_H
