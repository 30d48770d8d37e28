// Libraries and their entry points: forwarded to the desktop's loader, and recorded.
#include <windows.h>

#include <map>
#include <string>

#include "windows/outcome/outcome.h"
#include "windows/coredll/bench.h"

namespace {

// The name each module was loaded by, for the log of its release.
std::map<HMODULE, std::string>& Names() {
  static std::map<HMODULE, std::string> names;
  return names;
}

HMODULE Load(LPCWSTR fileName, const char* via) {
  HMODULE module = LoadLibraryW(fileName);
  const std::string name = bench::Utf8(fileName);
  bench::Record(outcome::Load(name, via, module != nullptr));
  if (module != nullptr) Names()[module] = name;
  return module;
}

}  // namespace

extern "C" {

HMODULE WINAPI Shim_LoadLibraryW(LPCWSTR fileName) { return Load(fileName, "LoadModule"); }

// Device only: the device loads a driver library into memory that is never paged out. The desktop
// pages every library alike, so this loads it as LoadLibraryW does; the log tells the two apart.
HMODULE WINAPI Shim_LoadDriver(LPCWSTR fileName) { return Load(fileName, "LoadDriverModule"); }

// Device only: the device looks an export up by its UTF-16 name; the desktop's export names are
// 8-bit text (GetProcAddress). A name with a unit beyond ASCII cannot be an export there.
FARPROC WINAPI Shim_GetProcAddressW(HMODULE module, LPCWSTR procName) {
  std::string narrow;
  bool ascii = true;
  for (const wchar_t* p = procName; *p != L'\0'; ++p) {
    if (*p > 0x7F) ascii = false;
    narrow += static_cast<char>(*p & 0x7F);
  }
  FARPROC entry = ascii ? GetProcAddress(module, narrow.c_str()) : nullptr;
  bench::Record(outcome::Find(bench::Utf8(procName), entry != nullptr));
  return entry;
}

BOOL WINAPI Shim_FreeLibrary(HMODULE module) {
  auto found = Names().find(module);
  bench::Record(outcome::Free(found == Names().end() ? "(not loaded by the driver)" : found->second));
  return FreeLibrary(module);
}

}  // extern "C"
