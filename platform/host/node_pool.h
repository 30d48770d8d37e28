// Blocks of one size for the registry's key nodes, taken from chunks the pool holds: an imported
// platform file makes a node for every key, tens of thousands of them, and each fresh 4 KB page
// they fill costs the kernel a fault of its own (about 2 us). The chunks past the first are 2 MB
// each, which the kernel is asked to back with a huge page (one fault for 512 small ones); the
// first is small, so that a registry of a few keys costs no more than it did. A block given back
// is kept on a list the next one comes from; the chunks stay until the program ends.
//
// Under the address sanitizer each block is a block of the heap of its own, so that a node read
// after it went is still caught.
#ifndef VEXAMF_PLATFORM_HOST_NODE_POOL_H
#define VEXAMF_PLATFORM_HOST_NODE_POOL_H

#include <cstddef>
#include <vector>

namespace hostos::detail {

class NodePool {
 public:
  explicit NodePool(std::size_t blockBytes);
  ~NodePool();
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  void* Take();
  void Give(void* block);

 private:
  struct Free {
    Free* next;
  };
  void NewChunk();

  std::size_t blockBytes_;
  Free* free_ = nullptr;
  unsigned char* next_ = nullptr;  // the unused part of the chunk taken last
  unsigned char* end_ = nullptr;
  std::vector<void*> chunks_;
};

}  // namespace hostos::detail

#endif  // VEXAMF_PLATFORM_HOST_NODE_POOL_H
