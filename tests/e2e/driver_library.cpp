/*
 * Opens a driver library at run time, looks up its four exports by name and closes it again on
 * destruction. One traced library is shared by all callers, and a helper collects the output of
 * shell commands. Failures to open, find or run are thrown as std::runtime_error.
 */
#include "tests/e2e/driver_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

namespace e2e {

namespace {
template <typename Fn>
Fn Find(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("no export ") + name);
  return reinterpret_cast<Fn>(symbol);
}
}  // namespace

DriverLibrary::DriverLibrary(const std::string& path) {
  // RTLD_NOW resolves the library's functions here, so a missing one fails the open and not a
  // later call. RTLD_LOCAL keeps its exports out of the lookup for other libraries.
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  dllEntry = Find<DllEntryFn>(handle, "DllEntry");
  init = Find<InitFn>(handle, "Init");
  deinit = Find<DeinitFn>(handle, "Deinit");
  enumerate = Find<EnumFn>(handle, "Enum");
}

DriverLibrary::~DriverLibrary() {
  if (handle != nullptr) dlclose(handle);
}

DriverLibrary& Traced() {
  // Opened on the first call; if that throws, the next call tries again.
  static DriverLibrary library(VEXAMF_TRACED_LIBRARY);
  return library;
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // pclose waits for the command and returns its status, so a nonzero exit discards the output.
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed");
  return output;
}

}  // namespace e2e
