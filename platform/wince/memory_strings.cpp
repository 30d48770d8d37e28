// Heap blocks from the library's local heap, and UTF-16 length and copy from its C string
// functions.
#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

void* AllocBlock(u32 flags, u32 size) { return LocalAlloc(flags, size); }

// LocalFree gives null once the block is freed, the block itself when it could not be.
uintptr_t FreeBlock(void* block) { return reinterpret_cast<uintptr_t>(LocalFree(block)); }

u32 Utf16Length(const char16_t* text) { return static_cast<u32>(wcslen(wince::Wide(text))); }

char16_t* Utf16Copy(char16_t* destination, const char16_t* source) {
  wcscpy(wince::Wide(destination), wince::Wide(source));
  return destination;
}
