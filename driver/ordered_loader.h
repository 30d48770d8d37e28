// The ordered subkey loader: starts the children listed under a registry key, level by level in
// ascending "Order".
#ifndef VEXAMF_DRIVER_ORDERED_LOADER_H
#define VEXAMF_DRIVER_ORDERED_LOADER_H

#include "driver/activation_list.h"

// path: the key, relative to the local-machine root; only read.
// activate: called for each device child (a subkey without "Entry"); when null, device children
//           are passed over like skipped subkeys.
// deactivate: stored in the list for Deinit; may be null.
// paramList: handed unchanged to every activate call; never read here.
// Returns the list, owned by the caller until Deinit, or null when the key cannot be opened or
// queried or memory is short.
ActivationList* LoadOrderedChildren(const Utf16Char* path, ActivateFn activate,
                                    DeactivateFn deactivate, void* paramList);

#endif  // VEXAMF_DRIVER_ORDERED_LOADER_H
