/*
 * Both readers give the query a buffer filled beforehand, so bytes that a short value leaves
 * unwritten are already defined.
 */
#include "driver/registry_values.h"

bool ReadNumber(KeyHandle key, const Utf16Char* name, u32* number, u32* type) {
  u8 bytes[4];
  // Low byte first: with *number at 0, a one-byte value 05 reads as 5. The local copy keeps
  // *number intact on failure.
  for (u32 i = 0; i < 4; ++i) bytes[i] = static_cast<u8>(*number >> (8 * i));
  u32 size = sizeof bytes;
  if (RegQueryValueEx(key, name, NULL, type, bytes, &size) != kErrorSuccess) return false;
  *number = static_cast<u32>(bytes[0]) | (static_cast<u32>(bytes[1]) << 8) |
            (static_cast<u32>(bytes[2]) << 16) | (static_cast<u32>(bytes[3]) << 24);
  return true;
}

bool ReadTerminatedString(KeyHandle key, const Utf16Char* name, Utf16Char* text, u32 bytes,
                          u32* type) {
  const u32 units = bytes / 2;
  u32 i;  // one index for both loops: the device's compiler may keep a loop's name in scope
  for (i = 0; i < units; ++i) text[i] = UTF16('\0');
  u32 size = bytes;
  if (RegQueryValueEx(key, name, NULL, type, reinterpret_cast<u8*>(text), &size) != kErrorSuccess) {
    return false;
  }
  // For 128 bytes this scans 64 units and never looks past them.
  for (i = 0; i < units; ++i) {
    if (text[i] == UTF16('\0')) return true;
  }
  return false;
}
