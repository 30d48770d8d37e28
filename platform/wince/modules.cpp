// Libraries and their entry points.
#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

ModuleHandle LoadModule(const Utf16Char* fileName) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryW(wince::Wide(fileName)));
}

ModuleHandle LoadDriverModule(const Utf16Char* fileName) {
  return reinterpret_cast<ModuleHandle>(LoadDriver(wince::Wide(fileName)));
}

// The entry is looked up by its UTF-16 name, as the device's library offers it.
EntryAddress FindEntry(ModuleHandle module, const Utf16Char* entryName) {
  return reinterpret_cast<EntryAddress>(
      GetProcAddressW(wince::Module(module), wince::Wide(entryName)));
}

u32 FreeModule(ModuleHandle module) { return static_cast<u32>(FreeLibrary(wince::Module(module))); }
