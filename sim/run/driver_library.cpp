#include "sim/run/driver_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace sim {
namespace fs = std::filesystem;

namespace {
constexpr char kLibraryName[] = "libvexamf_traced.so";
}  // namespace

std::string FindDriverLibrary(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* fromEnvironment = std::getenv("VEXAMF_SIM_DRIVER");
      fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Beside the program, else where an installed program keeps it (PREFIX/lib/vexamf for
    // PREFIX/bin), wherever the prefix was put.
    for (const fs::path& folder :
         {self.parent_path(), self.parent_path() / VEXAMF_SIM_DRIVER_INSTALL_DIR}) {
      const fs::path candidate = (folder / kLibraryName).lexically_normal();
      if (fs::exists(candidate, error)) return candidate.string();
    }
  }
  return VEXAMF_SIM_DRIVER_BUILD_PATH;
}

DriverLibrary::DriverLibrary(const std::string& path) : path_(path) {
  // RTLD_LOCAL: the driver's symbols stay its own; it shares the emulated OS with us because both
  // link the same libvexamf_hostos.so.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error("cannot load the driver library " + path + ": " +
                             (why == nullptr ? "unknown reason" : why));
  }
}

DriverLibrary::~DriverLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* DriverLibrary::Symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    throw std::runtime_error("the driver library " + path_ + " has no export " + name);
  }
  return address;
}

void* DriverLibrary::OwnExport(const std::string& name) const {
  void* address = dlsym(handle_, name.c_str());
  if (address == nullptr) return nullptr;
  // dlsym also searches the libraries this one links against (the emulated OS among them).
  Dl_info found{};
  Dl_info own{};
  if (dladdr(address, &found) == 0 || dladdr(Symbol("Init"), &own) == 0) return nullptr;
  return found.dli_fbase == own.dli_fbase ? address : nullptr;
}

// dlsym gives object pointers; POSIX guarantees they convert to function pointers.
decltype(&DllEntry) DriverLibrary::EntryRoutine() const {
  return reinterpret_cast<decltype(&DllEntry)>(Symbol("DllEntry"));
}
decltype(&Init) DriverLibrary::InitExport() const {
  return reinterpret_cast<decltype(&Init)>(Symbol("Init"));
}
decltype(&Deinit) DriverLibrary::DeinitExport() const {
  return reinterpret_cast<decltype(&Deinit)>(Symbol("Deinit"));
}
decltype(&Enum) DriverLibrary::EnumExport() const {
  return reinterpret_cast<decltype(&Enum)>(Symbol("Enum"));
}

}  // namespace sim
