// The local heap, forwarded and counted, and the C string functions that the device's core
// library exports itself (the desktop has them in its C run-time library instead).
#include <windows.h>

#include "windows/coredll/bench.h"

extern "C" {

// The device documents the size as UINT and the desktop as SIZE_T; the driver's sizes are 32-bit.
HLOCAL WINAPI Shim_LocalAlloc(UINT flags, SIZE_T bytes) {
  HLOCAL block = LocalAlloc(flags, bytes);
  if (block != nullptr) ++bench::liveBlocks;
  return block;
}

HLOCAL WINAPI Shim_LocalFree(HLOCAL block) {
  HLOCAL left = LocalFree(block);
  if (left == nullptr && block != nullptr) --bench::liveBlocks;
  return left;
}

size_t __cdecl Shim_wcslen(const wchar_t* text) {
  size_t units = 0;
  while (text[units] != L'\0') ++units;
  return units;
}

wchar_t* __cdecl Shim_wcscpy(wchar_t* destination, const wchar_t* source) {
  size_t i = 0;
  do {
    destination[i] = source[i];
  } while (source[i++] != L'\0');
  return destination;
}

}  // extern "C"
