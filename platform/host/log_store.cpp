// Chunks for the call log's storage and the registry's node pool. On Linux each after a store's
// first few is asked to be one huge page: a run that logs millions of calls otherwise spends much
// of its time taking page faults on fresh memory.
#include "platform/host/log_store.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hostos::detail {

// Through operator new: a host out of memory is then handled as for any other block (the
// simulator's handler reports it and exits), not as a broken contract.
void* AllocateChunk(bool hugePage) {
  void* chunk = ::operator new(kLogChunkBytes, std::align_val_t{kLogChunkBytes});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (hugePage) (void)madvise(chunk, kLogChunkBytes, MADV_HUGEPAGE);  // only advice
#else
  (void)hugePage;
#endif
  return chunk;
}

void FreeChunk(void* chunk) { ::operator delete(chunk, std::align_val_t{kLogChunkBytes}); }

}  // namespace hostos::detail
