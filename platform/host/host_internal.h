// What the divisions of the emulated OS share among themselves; not part of the control interface.
#ifndef VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H
#define VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_os.h"

namespace hostos::detail {

// Each division returns to its boot state.
void ResetCallLog();
void ResetRegistry();
void ResetHeap();
void ResetModules();
void ResetDevices();
void ResetCardServices();
void ResetMisc();

// Sets the thread's last error without logging a call: for the host's own operations that fail
// with a reason, as the device's do.
void SetLastErrorQuietly(u32 code);

// One logged call: recorded when it begins (so calls made from inside it follow it in the log),
// given its result when it ends.
class CallScope {
 public:
  CallScope(std::string op, std::vector<std::pair<std::string, ArgValue>> args)
      : index_(BeginCall(op, std::move(args))), fault_(TakeFault(op)) {}
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  bool Injected() const { return fault_.has_value(); }
  std::uint64_t Fault() const { return fault_.value_or(0); }
  void Arg(std::string name, ArgValue value) { AddArg(index_, std::move(name), std::move(value)); }

  template <typename T>
  T Return(T result) {
    EndCall(index_, ToNumber(result), fault_.has_value());
    return result;
  }
  // The injected result, in the operation's own result type.
  template <typename T>
  T ReturnFault() {
    return Return(FromNumber<T>(Fault()));
  }

 private:
  template <typename T>
  static std::uint64_t ToNumber(T value) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<std::uintptr_t>(value);
    } else {
      return static_cast<std::uint64_t>(value);
    }
  }
  template <typename T>
  static T FromNumber(std::uint64_t value) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
    } else {
      return static_cast<T>(value);
    }
  }

  std::size_t index_;
  std::optional<std::uint64_t> fault_;
};

inline std::uint64_t HandleValue(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// ASCII case folding, as the registry and the module loader compare names.
std::string Fold(std::string_view text);
std::u16string Fold(std::u16string_view text);

}  // namespace hostos::detail

#endif  // VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H
