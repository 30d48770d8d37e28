// Inside our desktop COREDLL.dll: the ordered event log that the bench reads, and the state the
// stand-ins share. One process runs one scenario on one thread, as the device manager runs the
// driver, so nothing here takes a lock.
#ifndef VEXAMF_WINDOWS_COREDLL_BENCH_H
#define VEXAMF_WINDOWS_COREDLL_BENCH_H

#include <windows.h>

#include <string>

namespace bench {

void Record(std::string line);

// UTF-16 from the driver to UTF-8 for the log.
std::string Utf8(const wchar_t* text);

// Registry keys the driver holds open (RegOpenKeyExW and OpenDeviceKey, less RegCloseKey), and
// its live heap blocks (LocalAlloc less LocalFree).
extern long openKeys;
extern long liveBlocks;

// The module that called the function that calls this, or null.
HMODULE CallerModule(const void* returnAddress);

}  // namespace bench

// The bench's control calls, exported by name beside the core library's functions (coredll.def).
extern "C" {
void BenchReset(void);
void BenchRecord(const char* line);  // a line from pcmcia.dll, a child library or the harness
const char* BenchEvents(void);       // every line so far, each ended by '\n'; valid until the next
                                     // call into the bench
void BenchFailStart(const wchar_t* key);  // starting this key gives 0
long BenchLiveBlocks(void);
long BenchOpenKeys(void);
}

#endif  // VEXAMF_WINDOWS_COREDLL_BENCH_H
