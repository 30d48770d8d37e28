// The bench's event log and its control calls.
#include "windows/coredll/bench.h"

#include <vector>

#include "windows/coredll/device_manager.h"
#include "windows/outcome/outcome.h"

namespace bench {
namespace {
// A function-local static is built on first use, so recording does not depend on the order in
// which globals are initialised.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
// Static so that the pointer handed out by BenchEvents outlives that call; the next BenchEvents
// rebuilds the text.
std::string& Joined() {
  static std::string joined;
  return joined;
}
}  // namespace

long openKeys = 0;
long liveBlocks = 0;
bool invalidHandleFailures = false;
bool deviceKeyFailed = false;

bool UsesFailedDeviceKey(HKEY key, const char* call) {
  // Compares with the failure value in force now, so the null or invalid-handle mode must not
  // change after a failed open.
  if (!deviceKeyFailed || key != static_cast<HKEY>(FailureHandle())) return false;
  Record(outcome::UnopenedKeyUsed(call));
  return true;
}

void Record(std::string line) { Lines().push_back(std::move(line)); }

std::string Utf8(const wchar_t* text) {
  if (text == nullptr) return "";
  // The length of -1 makes the count include the NUL: "ab" gives 3, and pop_back leaves 2. A count
  // of 0 is a failure and 1 an empty text; both return "".
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return "";
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();  // the NUL
  return out;
}

HMODULE CallerModule(const void* returnAddress) {
  HMODULE module = nullptr;
  // The reference count stays unchanged, so the result must not be passed to FreeLibrary.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(returnAddress), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace bench

extern "C" {

// Only the counts are zeroed here; keys and blocks still held are not released.
void BenchReset(void) {
  bench::Lines().clear();
  bench::openKeys = 0;
  bench::liveBlocks = 0;
  bench::invalidHandleFailures = false;
  bench::deviceKeyFailed = false;
  bench::ResetDeviceManager();
}

void BenchFailWithInvalidHandle(int on) { bench::invalidHandleFailures = on != 0; }

void BenchRecord(const char* line) { bench::Record(line == nullptr ? "" : line); }

const char* BenchEvents(void) {
  std::string& joined = bench::Joined();
  joined.clear();
  for (const std::string& line : bench::Lines()) joined += line + "\n";
  return joined.c_str();
}

long BenchLiveBlocks(void) { return bench::liveBlocks; }
long BenchOpenKeys(void) { return bench::openKeys; }

}  // extern "C"
