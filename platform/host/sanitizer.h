// The address sanitizer's manual poisoning, where the build has the sanitizer, and nothing where it
// has not. Poisoned bytes are unaddressable for the sanitizer: any read or write of them stops the
// program with its report, as a read one byte past a block touches whatever lies behind it on the
// device. Shared by the emulated OS and the tests that put guards behind their own buffers.
#ifndef VEXAMF_PLATFORM_HOST_SANITIZER_H
#define VEXAMF_PLATFORM_HOST_SANITIZER_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VEXAMF_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXAMF_HOST_ASAN 1
#endif
#endif

#if defined(VEXAMF_HOST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace hostos {

#if defined(VEXAMF_HOST_ASAN)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline void PoisonBytes(const void* start, std::size_t size) {
#if defined(VEXAMF_HOST_ASAN)
  ASAN_POISON_MEMORY_REGION(start, size);
#else
  (void)start;
  (void)size;
#endif
}

inline void UnpoisonBytes(const void* start, std::size_t size) {
#if defined(VEXAMF_HOST_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(start, size);
#else
  (void)start;
  (void)size;
#endif
}

}  // namespace hostos

#endif  // VEXAMF_PLATFORM_HOST_SANITIZER_H
