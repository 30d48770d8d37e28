// A child driver library for the desktop bench, "vexachild.dll": each entry function records its
// call (this library's name, the entry's name, the key path it was given) in our COREDLL.dll's
// log, as the emulated OS's recording entries do.
#include <windows.h>

#include <string>

#include "windows/harness/outcome.h"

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
}  // namespace

extern "C" {
__declspec(dllexport) DWORD ChildInit(const wchar_t* keyPath) { return Record("ChildInit", keyPath); }
__declspec(dllexport) DWORD ChildStart(const wchar_t* keyPath) {
  return Record("ChildStart", keyPath);
}
}
