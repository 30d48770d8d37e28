// Chunks for the call log's storage. On Linux each is asked to be one huge page: a run that logs
// millions of calls otherwise spends much of its time taking page faults on fresh memory.
#include "platform/host/log_store.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/host/host_os.h"

namespace hostos::detail {

void* AllocateLogChunk() {
  void* chunk = std::aligned_alloc(kLogChunkBytes, kLogChunkBytes);
  if (chunk == nullptr) Violation("the call log is out of memory");
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  (void)madvise(chunk, kLogChunkBytes, MADV_HUGEPAGE);  // only advice: ignored where unsupported
#endif
  return chunk;
}

void FreeLogChunk(void* chunk) { std::free(chunk); }

}  // namespace hostos::detail
