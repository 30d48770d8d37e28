// The driver as the device manager sees it: a shared library opened by file name, its exports
// found by name.
#ifndef VEXAMF_TESTS_E2E_DRIVER_LIBRARY_H
#define VEXAMF_TESTS_E2E_DRIVER_LIBRARY_H

#include <string>

#include "driver/activation_list.h"

namespace e2e {

struct DriverLibrary {
  using DllEntryFn = u32 (*)(ModuleHandle, u32, void*);
  using InitFn = ActivationList* (*)(const char16_t*);
  using DeinitFn = uintptr_t (*)(ActivationList*);
  using EnumFn = ActivationList* (*)(void*, const char16_t*, ActivateFn, DeactivateFn);

  explicit DriverLibrary(const std::string& path);
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  void* handle = nullptr;
  DllEntryFn dllEntry = nullptr;
  InitFn init = nullptr;
  DeinitFn deinit = nullptr;
  EnumFn enumerate = nullptr;
};

// The traced library, opened once for the whole test program.
DriverLibrary& Traced();

// What a command printed on its standard output.
std::string CommandOutput(const std::string& command);

}  // namespace e2e

#endif  // VEXAMF_TESTS_E2E_DRIVER_LIBRARY_H
