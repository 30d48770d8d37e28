#include "sim/input/regfile/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace regfile {
namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The pages wholly inside [begin, begin + bytes): true when there is one.
bool WholePages(const void* begin, std::size_t bytes, std::uintptr_t& first, std::uintptr_t& last) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  first = (start + page - 1) & ~(page - 1);
  last = (start + bytes) & ~(page - 1);
  return last > first;
}
#endif

}  // namespace

void PreferHugePages(const void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Under 4 MB the 2 MB pages inside the block are few, and each may hold memory never written.
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (begin == nullptr || bytes < kWorthIt) return;
  // Only the pages wholly inside the block: the allocator's own memory around it is left alone.
  std::uintptr_t first = 0;
  std::uintptr_t last = 0;
  if (!WholePages(begin, bytes, first, last)) return;
  // A hint: a kernel without the pages, or one that refuses, leaves the block as it was.
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

void GiveBackPages(const void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kWorthIt = std::size_t{64} << 10;
  std::uintptr_t first = 0;
  std::uintptr_t last = 0;
  if (begin == nullptr || bytes < kWorthIt || !WholePages(begin, bytes, first, last)) return;
  // Private memory of this process: its pages come back as zeros when next touched.
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

void PopulatePages(const void* begin, std::size_t bytes) {
#if defined(__linux__)
  // Linux 5.14 on (its number where the system headers are older); an older kernel refuses it.
#if defined(MADV_POPULATE_WRITE)
  constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  constexpr int kPopulateWrite = 23;
#endif
  constexpr std::uintptr_t kSpan = kPopulateSpan;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + kSpan - 1) & ~(kSpan - 1);
  const std::uintptr_t last = (start + bytes) & ~(kSpan - 1);
  if (begin == nullptr || last <= first) return;
  static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite));
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

}  // namespace regfile
