// The driver's host shared library, loaded with dlopen and called only through its exports, as
// the device manager calls the device build.
#ifndef VEXAMF_SIM_RUN_DRIVER_LIBRARY_H
#define VEXAMF_SIM_RUN_DRIVER_LIBRARY_H

#include <string>

#include "driver/exports.h"

namespace sim {

// Where the library is looked for, first found wins: explicit (--driver), the environment
// variable VEXAMF_SIM_DRIVER, the directory of the running executable, the installed program's
// library folder (../lib/vexamf from its own), the build tree's path.
std::string FindDriverLibrary(const std::string& explicitPath);

class DriverLibrary {
 public:
  // Throws std::runtime_error naming the path and dlerror() when it cannot be loaded.
  explicit DriverLibrary(const std::string& path);
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // The export by name; throws std::runtime_error when the library lacks it.
  decltype(&DllEntry) EntryRoutine() const;
  decltype(&Init) InitExport() const;
  decltype(&Deinit) DeinitExport() const;
  decltype(&Enum) EnumExport() const;

  // The library's own export of that name, as its export table lists it (not one of a library
  // it links against), or null.
  void* OwnExport(const std::string& name) const;

  const std::string& Path() const { return path_; }

 private:
  void* Symbol(const char* name) const;

  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace sim

#endif  // VEXAMF_SIM_RUN_DRIVER_LIBRARY_H
