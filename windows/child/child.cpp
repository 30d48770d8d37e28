// A child driver library for the desktop bench, "vexachild.dll".
//   - library entries (ChildInit, ChildStart), which the driver calls: each records its call
//     (this library's name, the entry's name, the key path it was given) in our COREDLL.dll's
//     log, as the emulated OS's recording entries do;
//   - device entries, which the device manager calls for a device child: Init/Deinit and
//     CHD_Init/CHD_Deinit give a context, NUL_Init gives 0 (the device does not start). The
//     device manager records these calls itself, as the emulated OS logs them.
#include <windows.h>

#include <string>

#include "windows/outcome/outcome.h"

#include "windows/harness/bench_record.h"

namespace {
std::string Utf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return "";
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();
  return out;
}

DWORD Record(const char* entry, const wchar_t* keyPath) {
  bench::RecordLine(outcome::Entry("vexachild.dll", entry, Utf8(keyPath)).c_str());
  return 0;
}

constexpr DWORD kContext = 0x5eed;
}  // namespace

extern "C" {
__declspec(dllexport) DWORD ChildInit(const wchar_t* keyPath) { return Record("ChildInit", keyPath); }
__declspec(dllexport) DWORD ChildStart(const wchar_t* keyPath) {
  return Record("ChildStart", keyPath);
}

__declspec(dllexport) DWORD Init(const wchar_t*, void*) { return kContext; }
__declspec(dllexport) BOOL Deinit(DWORD) { return TRUE; }
__declspec(dllexport) DWORD CHD_Init(const wchar_t*, void*) { return kContext; }
__declspec(dllexport) BOOL CHD_Deinit(DWORD) { return TRUE; }
__declspec(dllexport) DWORD NUL_Init(const wchar_t*, void*) { return 0; }
__declspec(dllexport) BOOL NUL_Deinit(DWORD) { return TRUE; }
}
