// Heap blocks from the library's local heap, and UTF-16 length and copy from its C string
// functions.
#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

void* AllocBlock(u32 flags, u32 size) { return LocalAlloc(flags, size); }

// LocalFree gives null once the block is freed, the block itself when it could not be.
uptr FreeBlock(void* block) { return reinterpret_cast<uptr>(LocalFree(block)); }

u32 Utf16Length(const Utf16Char* text) { return static_cast<u32>(wcslen(wince::Wide(text))); }

Utf16Char* Utf16Copy(Utf16Char* destination, const Utf16Char* source) {
  wcscpy(wince::Wide(destination), wince::Wide(source));
  return destination;
}
