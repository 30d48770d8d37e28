#include "driver/registry_values.h"

bool ReadNumber(KeyHandle key, const char16_t* name, u32* number) {
  u8 bytes[4];
  for (u32 i = 0; i < 4; ++i) bytes[i] = static_cast<u8>(*number >> (8 * i));
  u32 size = sizeof bytes;
  if (RegQueryValueEx(key, name, nullptr, nullptr, bytes, &size) != kErrorSuccess) return false;
  *number = u32{bytes[0]} | (u32{bytes[1]} << 8) | (u32{bytes[2]} << 16) | (u32{bytes[3]} << 24);
  return true;
}

bool ReadTerminatedString(KeyHandle key, const char16_t* name, char16_t* text, u32 bytes) {
  const u32 units = bytes / 2;
  for (u32 i = 0; i < units; ++i) text[i] = u'\0';
  u32 size = bytes;
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<u8*>(text), &size) !=
      kErrorSuccess) {
    return false;
  }
  for (u32 i = 0; i < units; ++i) {
    if (text[i] == u'\0') return true;
  }
  return false;
}
