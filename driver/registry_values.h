// Reading the registry values the driver takes: numbers of up to 4 bytes and strings that must
// carry their NUL within the room they are given. The value's registry type is never examined.
//
// type: where the read puts the value's type, or null to ask for none. The device's registry may
// insist on a place where the platform documents the output; the loader gives one, and Init's
// reads of "Key" and "InterfaceType" ask for none.
#ifndef VEXAMF_DRIVER_REGISTRY_VALUES_H
#define VEXAMF_DRIVER_REGISTRY_VALUES_H

#include "platform/platform.h"

// Reads a number into *number: a value of 1 to 4 bytes replaces that many low-order bytes, the
// others keep what *number held. False, with *number as it was, when the value is missing or does
// not fit 4 bytes.
bool ReadNumber(KeyHandle key, const Utf16Char* name, u32* number, u32* type);

// Reads a string into text, a buffer of bytes bytes. The buffer is cleared first, so a value
// without a NUL that is shorter than the buffer ends where its data ends. False when the value is
// missing, does not fit, or fills the buffer without a NUL.
bool ReadTerminatedString(KeyHandle key, const Utf16Char* name, Utf16Char* text, u32 bytes,
                          u32* type);

#endif  // VEXAMF_DRIVER_REGISTRY_VALUES_H
