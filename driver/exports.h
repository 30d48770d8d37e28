// The library's exports, as the device manager and other callers see them. C linkage,
// undecorated names; nothing else is exported (the host build also exports DllEntry, for its
// loader).
#ifndef VEXAMF_DRIVER_EXPORTS_H
#define VEXAMF_DRIVER_EXPORTS_H

#include "driver/activation_list.h"

extern "C" {

// The module entry routine. reason 1 (process attach): thread notifications are switched off for
// module. Returns 1 for every reason. The loader calls it in the core library's convention
// (__stdcall on 32-bit x86).
VEXAMF_EXPORT u32 VEXAMF_WINAPI DllEntry(ModuleHandle module, u32 reason, void* reserved);

// activeKeyPath: the card's active key, relative to the local-machine root; not copied.
// Probes the card, then starts the children under the device key that "Key" names, each device
// child with the parameter list. Returns the list of started children (the device context), owned
// by the caller until Deinit; null when the active key, "Key" or the device key cannot be read or
// memory is short.
VEXAMF_EXPORT ActivationList* Init(const Utf16Char* activeKeyPath);

// list: what Init or Enum returned, or null. Stops every recorded non-zero handle, last first,
// through the list's deactivate operation (none when it is null), then frees the list. Returns
// what freeing the list returned (0 when it was freed); 0 for null.
VEXAMF_EXPORT uptr Deinit(ActivationList* list);

// ignored: not used. Runs only the loader on path with the caller's operations and no parameter
// list. Returns as LoadOrderedChildren.
VEXAMF_EXPORT ActivationList* Enum(void* ignored, const Utf16Char* path, ActivateFn activate,
                                   DeactivateFn deactivate);
}

#endif  // VEXAMF_DRIVER_EXPORTS_H
