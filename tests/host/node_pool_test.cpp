// The registry's pool of key nodes: every block it hands out is its own, aligned, and whole across
// the chunks it takes, and a block given back is used again before new memory is.
#include "platform/host/node_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/host/sanitizer.h"

namespace {

using hostos::detail::NodePool;

// Blocks of a size that is no multiple of the alignment, more of them than the first chunk and
// a huge one hold.
constexpr std::size_t kBlock = 90;
constexpr std::size_t kBlocks = 30000;

TEST(NodePool, HandsOutBlocksOfTheirOwnAcrossChunks) {
  NodePool pool(kBlock);
  std::vector<unsigned char*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    auto* block = static_cast<unsigned char*>(pool.Take());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << i;
    std::memset(block, static_cast<int>(i & 0xFF), kBlock);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    for (std::size_t b = 0; b < kBlock; ++b) {
      ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " byte " << b;
    }
  }
  for (unsigned char* block : blocks) pool.Give(block);
}

TEST(NodePool, TakesABlockGivenBackBeforeNewMemory) {
  if (hostos::kAddressSanitizer) GTEST_SKIP() << "each block is the heap's own under the sanitizer";
  NodePool pool(kBlock);
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(pool.Take());
  pool.Give(blocks[10]);
  pool.Give(blocks[50]);
  const std::set<void*> again = {pool.Take(), pool.Take()};
  EXPECT_EQ(again, (std::set<void*>{blocks[10], blocks[50]}));
  void* fresh = pool.Take();
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).count(fresh), 0u);
}

}  // namespace
