// The start sequence Init runs once it has the device key and the parameter list.
#ifndef VEXAMF_DRIVER_START_CHILDREN_H
#define VEXAMF_DRIVER_START_CHILDREN_H

#include "driver/activation_list.h"

// Probes the card behind the active key, then loads the children under the device key. The probe's
// findings are not reported: loading goes on whatever it found. Returns what the loader returns.
ActivationList* StartChildren(const Utf16Char* activeKeyPath, const Utf16Char* deviceKeyPath,
                              ActivateFn activate, DeactivateFn deactivate, void* paramList);

#endif  // VEXAMF_DRIVER_START_CHILDREN_H
