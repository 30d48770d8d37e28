// For the bench's own libraries (pcmcia.dll, vexachild.dll): a line into our COREDLL.dll's log.
//
// The call is looked up at run time rather than linked: linking our COREDLL.dll's import library
// would also offer its device-named functions (GetLastError, Sleep, LocalAlloc, ...) to the C
// run-time code in these libraries, which would then call our stand-ins and fill the log.
#ifndef VEXAMF_WINDOWS_HARNESS_BENCH_RECORD_H
#define VEXAMF_WINDOWS_HARNESS_BENCH_RECORD_H

#include <windows.h>

namespace bench {

inline void RecordLine(const char* line) {
  using RecordFn = void (*)(const char*);
  static RecordFn record = reinterpret_cast<RecordFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("COREDLL.dll"), "BenchRecord")));
  if (record != nullptr) record(line);
}

}  // namespace bench

#endif  // VEXAMF_WINDOWS_HARNESS_BENCH_RECORD_H
