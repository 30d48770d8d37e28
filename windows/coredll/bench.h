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

// What the device manager's stand-ins give for a failed start or a device key that does not open:
// null, or INVALID_HANDLE_VALUE (all bits set) as some versions of the platform's documentation
// have it (BenchFailWithInvalidHandle).
extern bool invalidHandleFailures;
inline HANDLE FailureHandle() { return invalidHandleFailures ? INVALID_HANDLE_VALUE : nullptr; }

// Set when OpenDeviceKey has failed. From then on a registry call on the failure value is logged
// (call: its name) and answered as on an invalid handle, not passed to the desktop: the driver must
// never read or close a device key that did not open. True for such a call.
extern bool deviceKeyFailed;
bool UsesFailedDeviceKey(HKEY key, const char* call);

// The module that called the function that calls this, or null.
HMODULE CallerModule(const void* returnAddress);

}  // namespace bench

// The bench's control calls, exported by name beside the core library's functions (coredll.def).
extern "C" {
void BenchReset(void);
void BenchRecord(const char* line);  // a line from pcmcia.dll, a child library or the harness
const char* BenchEvents(void);       // every line so far, each ended by '\n'; valid until the next
                                     // call into the bench
void BenchFailStart(const wchar_t* key);  // starting this key fails
void BenchFailWithInvalidHandle(int on);  // failures as INVALID_HANDLE_VALUE (1) or null (0)
long BenchLiveBlocks(void);
long BenchOpenKeys(void);
}

#endif  // VEXAMF_WINDOWS_COREDLL_BENCH_H
