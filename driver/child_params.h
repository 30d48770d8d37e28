// The parameter list handed to each started child device: copies of the active key's values that
// "RegenumParms" names, then "InterfaceType"; and the activate operation that starts a child with
// it.
#ifndef VEXAMF_DRIVER_CHILD_PARAMS_H
#define VEXAMF_DRIVER_CHILD_PARAMS_H

#include "platform/platform.h"

struct ChildParamList {
  ChildParam* entries;  // one array of heap entries; null when none was allocated
  u32 count;            // entries in use; 0 is the empty list
};

// activeKeyPath: the active key, for finding the device key; activeKey: that key, open, owned by
// the caller; list: empty on entry, filled here. Never fails as a whole: each failure leaves a
// shorter list. Returns the name buffer the entries' names point into (null when none was
// allocated); the list and the buffer stay the caller's until FreeChildParamList.
Utf16Char* BuildChildParamList(const Utf16Char* activeKeyPath, KeyHandle activeKey,
                               ChildParamList* list);

// Releases every block BuildChildParamList allocated and leaves the list empty.
void FreeChildParamList(ChildParamList* list, Utf16Char* nameBuffer);

// The activate operation Init hands the loader: starts the child at path, with the entries of
// paramList (a ChildParamList, may be null) when it has any. Returns the platform's device handle.
DeviceHandle ActivateChild(const Utf16Char* path, void* paramList);

#endif  // VEXAMF_DRIVER_CHILD_PARAMS_H
