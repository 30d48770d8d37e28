#include "platform/host/node_pool.h"

#include <algorithm>
#include <new>

#include "platform/host/log_store.h"
#include "platform/host/sanitizer.h"

namespace hostos::detail {
namespace {

constexpr std::size_t kFirstChunk = std::size_t{256} << 10;  // a few thousand keys
// A huge page is resident whole from its first byte: only a registry that has filled its first
// chunks (about 6 MB of keys and values) is given huge ones, where the fewer page faults and
// misses of the address cache outweigh the part of its last chunk never written.
constexpr std::size_t kSmallPageNodeChunks = 4;

}  // namespace

NodePool::NodePool(std::size_t blockBytes)
    : blockBytes_((std::max(blockBytes, sizeof(Free)) + alignof(std::max_align_t) - 1) &
                  ~(alignof(std::max_align_t) - 1)) {}

NodePool::~NodePool() {
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    if (i == 0) {
      ::operator delete(chunks_[i]);
    } else {
      FreeChunk(chunks_[i]);
    }
  }
}

void* NodePool::Take() {
  if constexpr (kAddressSanitizer) return ::operator new(blockBytes_);
  if (free_ != nullptr) {
    Free* block = free_;
    free_ = block->next;
    return block;
  }
  if (static_cast<std::size_t>(end_ - next_) < blockBytes_) NewChunk();
  void* block = next_;
  next_ += blockBytes_;
  return block;
}

void NodePool::Give(void* block) {
  if (block == nullptr) return;
  if constexpr (kAddressSanitizer) {
    ::operator delete(block);
    return;
  }
  free_ = new (block) Free{free_};
}

// Through operator new: a host out of memory is then handled as for any other block (the
// simulator's handler reports it and exits). The vector's room first, so that a chunk is never
// taken without its place to be freed from.
void NodePool::NewChunk() {
  chunks_.reserve(chunks_.size() + 1);
  void* chunk = nullptr;
  std::size_t bytes = kFirstChunk;
  if (chunks_.empty()) {
    chunk = ::operator new(kFirstChunk);
  } else {
    bytes = kLogChunkBytes;
    chunk = AllocateChunk(chunks_.size() >= kSmallPageNodeChunks);
  }
  chunks_.push_back(chunk);
  next_ = static_cast<unsigned char*>(chunk);
  end_ = next_ + bytes;
}

}  // namespace hostos::detail
