// The words the registry, the driver's loader and the device manager share: registry value types,
// result codes, the bits of "Flags", and the loader's limits of names, strings and levels. One
// definition each, for the driver, the platforms, the desktop bench and the simulator alike.
#ifndef VEXAMF_PLATFORM_VOCABULARY_H
#define VEXAMF_PLATFORM_VOCABULARY_H

#include "platform/dialect.h"

// ---- Registry value types -----------------------------------------------------------------------

const u32 kRegTypeNone = 0;
const u32 kRegTypeString = 1;
const u32 kRegTypeExpandString = 2;  // a string with %NAME% references left in it
const u32 kRegTypeBinary = 3;
const u32 kRegTypeNumber = 4;       // 32-bit number, little-endian
const u32 kRegTypeMultiString = 7;  // strings, each with its NUL, then one more NUL
const u32 kRegTypeNumber64 = 11;    // 64-bit number, little-endian

// ---- Registry results ---------------------------------------------------------------------------

const u32 kErrorSuccess = 0;
const u32 kErrorFileNotFound = 2;
const u32 kErrorPathNotFound = 3;
const u32 kErrorAccessDenied = 5;
const u32 kErrorInvalidHandle = 6;
const u32 kErrorNotEnoughMemory = 8;
const u32 kErrorInvalidData = 13;
const u32 kErrorGeneralFailure = 31;
const u32 kErrorInvalidParameter = 87;
const u32 kErrorInsufficientBuffer = 122;
const u32 kErrorBadPathName = 161;
const u32 kErrorMoreData = 234;
const u32 kErrorNoMoreItems = 259;
const u32 kErrorBadDatabase = 1009;
const u32 kErrorBadKey = 1010;
const u32 kErrorCannotOpenKey = 1011;
const u32 kErrorCannotReadKey = 1012;
const u32 kErrorKeyDeleted = 1018;  // the key was deleted while open

// ---- "Flags" ------------------------------------------------------------------------------------
//
// Of a loader child (a subkey with "Dll"), and of a device key the device manager starts.

const u32 kFlagFreeAfterEntry = 0x1;  // child: its library is released after the entry returns
const u32 kFlagLoadModule = 0x2;      // its library with LoadModule, not LoadDriverModule
const u32 kFlagSkip = 0x4;            // nothing is loaded or called
const u32 kFlagNakedEntries = 0x8;    // device: "Init" and "Deinit" without the "Prefix"
// The bits that mean something for a loader child.
const u32 kLibraryChildFlags = kFlagFreeAfterEntry | kFlagLoadModule | kFlagSkip;

// ---- The ordered loader's limits ----------------------------------------------------------------

const u32 kNameUnits = 16;                // its subkey name buffer, the NUL included
const u32 kLongestName = kNameUnits - 1;  // so the longest name it enumerates, in units
const u32 kStringBytes = 128;             // its room for "Entry" and "Dll", the NUL included
const u32 kLastLevel = 255;               // an "Order" above counts as this one

// ---- Init's limits ------------------------------------------------------------------------------

const u32 kDeviceKeyBytes = 512;  // its room for the active key's "Key": 255 units and the NUL

#endif  // VEXAMF_PLATFORM_VOCABULARY_H
