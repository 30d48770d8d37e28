// The desktop bench's host program: runs one scenario (scenario.h) on vexamf.dll under a real
// Windows loader and registry, and prints its outcome (outcome.h), one line per event, on stdout.
//
//   harness.exe SCENARIO
//
// It does what the device manager does, with our COREDLL.dll in the core library's place:
//   1. imports the scenario's registry file into the registry with the system's own "reg import";
//   2. sets up the card (our pcmcia.dll, from cs/full or cs/without-NAME beside this program, or
//      none) and the starts that are to fail;
//   3. loads vexamf.dll, whose entry routine the loader calls for process attach;
//   4. calls Init and then Deinit, or Enum and then Deinit, as the scenario says;
//   5. unloads it and adds what is left: live heap blocks and open registry keys.
// Exit status: 0 the outcome holds every "expect" line; 1 it does not, or the bench could not be
// set up (said on stderr); 2 bad usage or a bad scenario file.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// windows.h keeps FreeModule as an old name of FreeLibrary; platform.h declares the platform's own.
#undef FreeModule
#include "driver/activation_list.h"
#include "windows/outcome/outcome.h"
#include "windows/harness/scenario.h"

namespace {

using InitFn = ActivationList* (*)(const Utf16Char*);
using DeinitFn = uintptr_t (*)(ActivationList*);
using EnumFn = ActivationList* (*)(void*, const Utf16Char*, ActivateFn, DeactivateFn);

// Our COREDLL.dll's calls that the bench itself uses.
struct Bench {
  void (*reset)(void);
  void (*record)(const char*);
  const char* (*events)(void);
  void (*failStart)(const wchar_t*);
  void (*failWithInvalidHandle)(int);
  long (*liveBlocks)(void);
  long (*openKeys)(void);
  HANDLE(WINAPI* activateDevice)(LPCWSTR, DWORD);
  BOOL(WINAPI* deactivateDevice)(HANDLE);
};
Bench bench;

int Fail(const std::string& what) {
  std::fprintf(stderr, "harness: %s\n", what.c_str());
  return 1;
}

std::wstring Wide(const std::string& utf8) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), units);
  out.pop_back();
  return out;
}

std::string ProgramDir() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, length);
  return dir.substr(0, dir.find_last_of('\\'));
}

template <typename Fn>
bool Get(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return fn != nullptr;
}

// "reg import FILE" in a process of its own, as a person would; true when it exited with 0. What
// it reports goes to stderr: stdout is the outcome.
bool ImportRegistry(const std::string& file) {
  std::string command = "reg.exe import \"" + file + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

// The activate operation the bench hands Enum: the device started from its key, no parameters.
// Like any caller of Enum, it gives 0 for a failed start, whichever form the device manager used.
DeviceHandle EnumActivate(const Utf16Char* keyPath, void* paramList) {
  (void)paramList;
  HANDLE device = bench.activateDevice(keyPath, 0);
  return static_cast<DeviceHandle>(device == INVALID_HANDLE_VALUE ? nullptr : device);
}

// The deactivate operation the bench hands Enum: the driver's operation type is in the default
// convention, the core library's DeactivateDevice in its own (__stdcall on 32-bit x86).
u32 EnumDeactivate(DeviceHandle device) {
  return static_cast<u32>(bench.deactivateDevice(reinterpret_cast<HANDLE>(device)));
}

// Device handles from our COREDLL.dll are the start's ordinal (device_manager.cpp).
void RecordList(const char* call, ActivationList* list) {
  std::vector<std::uint64_t> slots;
  if (list != nullptr) {
    for (u32 i = 0; i < list->count; ++i) {
      slots.push_back(reinterpret_cast<std::uintptr_t>(ActivationSlots(list)[i]));
    }
  }
  bench.record(outcome::ListResult(call, list == nullptr, slots).c_str());
}

int SetUpCard(const scenario::Scenario& s) {
  if (s.cardServices == scenario::Scenario::CardServices::Absent) return 0;
  const std::string variant =
      s.cardServices == scenario::Scenario::CardServices::Present ? "full" : "without-" + s.leftOut;
  const std::string path = ProgramDir() + "\\cs\\" + variant + "\\pcmcia.dll";
  // Loaded here by its full path, so that the driver's load by name finds this one: the loader
  // gives a library already loaded under that name.
  HMODULE pcmcia = LoadLibraryA(path.c_str());
  if (pcmcia == nullptr) return Fail("no " + path + " (is this Card Services variant built?)");
  void (*refuse)(u32);
  void (*setRegister)(u32, u8);
  void (*failRegister)(u32);
  if (!Get(pcmcia, "PcmciaRefuseRegistration", refuse) ||
      !Get(pcmcia, "PcmciaSetRegister", setRegister) ||
      !Get(pcmcia, "PcmciaFailRegister", failRegister)) {
    return Fail(path + " lacks the bench's set-up calls");
  }
  refuse(s.refusal);
  for (const auto& [offset, value] : s.registers) setRegister(offset, value);
  for (u32 offset : s.failingRegisters) failRegister(offset);
  return 0;
}

// The child libraries the scenario names must be the bench's, with the entries it names.
int CheckModules(const scenario::Scenario& s) {
  for (const scenario::Module& module : s.modules) {
    HMODULE loaded = LoadLibraryA(module.name.c_str());
    if (loaded == nullptr) return Fail("the bench has no child library " + module.name);
    std::string missing;
    for (const std::string& entry : module.entries) {
      if (GetProcAddress(loaded, entry.c_str()) == nullptr) missing += " " + entry;
    }
    FreeLibrary(loaded);
    if (!missing.empty()) return Fail(module.name + " does not export" + missing);
  }
  return 0;
}

int LoadBench() {
  HMODULE coredll = LoadLibraryA("COREDLL.dll");
  if (coredll == nullptr) return Fail("our COREDLL.dll cannot be loaded");
  if (!Get(coredll, "BenchReset", bench.reset) || !Get(coredll, "BenchRecord", bench.record) ||
      !Get(coredll, "BenchEvents", bench.events) ||
      !Get(coredll, "BenchFailStart", bench.failStart) ||
      !Get(coredll, "BenchFailWithInvalidHandle", bench.failWithInvalidHandle) ||
      !Get(coredll, "BenchLiveBlocks", bench.liveBlocks) ||
      !Get(coredll, "BenchOpenKeys", bench.openKeys) ||
      !Get(coredll, "ActivateDevice", bench.activateDevice) ||
      !Get(coredll, "DeactivateDevice", bench.deactivateDevice)) {
    return Fail("COREDLL.dll is not the bench's (its control calls are missing)");
  }
  return 0;
}

int RunDriver(const scenario::Scenario& s) {
  HMODULE driver = LoadLibraryA("vexamf.dll");
  if (driver == nullptr) {
    return Fail("vexamf.dll cannot be loaded (error " + std::to_string(GetLastError()) + ")");
  }
  InitFn init;
  DeinitFn deinit;
  EnumFn enumerate;
  if (!Get(driver, "Init", init) || !Get(driver, "Deinit", deinit) ||
      !Get(driver, "Enum", enumerate)) {
    return Fail("vexamf.dll lacks Init, Deinit or Enum");
  }
  for (const scenario::Call& call : s.calls) {
    const std::wstring key = Wide(call.key);
    const Utf16Char* path = key.c_str();  // wchar_t on Windows targets (platform/dialect.h)
    ActivationList* list =
        call.init ? init(path) : enumerate(nullptr, path, EnumActivate, EnumDeactivate);
    RecordList(call.init ? "init" : "enum", list);
    if (list != nullptr) bench.record(outcome::DeinitResult(deinit(list)).c_str());
  }
  FreeLibrary(driver);
  bench.record(outcome::Left(static_cast<std::uint64_t>(bench.liveBlocks()),
                             static_cast<std::uint64_t>(bench.openKeys()))
                   .c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: harness.exe SCENARIO\n");
    return 2;
  }
  scenario::Scenario s;
  std::string error;
  if (!scenario::Load(argv[1], s, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::string registry = scenario::RegistryPath(argv[1], s);
  if (!ImportRegistry(registry)) return Fail("reg import " + registry + " failed");
  if (int failed = CheckModules(s)) return failed;
  if (int failed = LoadBench()) return failed;
  bench.reset();
  bench.failWithInvalidHandle(s.invalidHandleFailures ? 1 : 0);
  if (int failed = SetUpCard(s)) return failed;
  for (const std::string& key : s.failingStarts) bench.failStart(Wide(key).c_str());
  if (int failed = RunDriver(s)) return failed;

  const std::string events = bench.events();
  std::fputs(events.c_str(), stdout);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = events.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(events.substr(start, end - start));
  }
  const std::vector<std::string> unmet = scenario::Unmet(lines, s.expects);
  for (const std::string& line : unmet) std::fprintf(stderr, "harness: expected, in order: %s\n", line.c_str());
  return unmet.empty() ? 0 : 1;
}
