// Values' blocks. Each block is aligned to its size, kBlock, and starts with the count of those
// holding it: a value finds its block from its own address, and so holds a block with no pointer
// of its own to it. A value too large for a block has one of its own, aligned the same way, with
// its record starting within the first kBlock bytes.
#include "sim/input/regfile/value_data.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace regfile {
namespace {

constexpr std::size_t kBlock = ValueStore::kBlock;
constexpr std::size_t kHeader = 8;  // the count of holders, and the records' alignment kept
constexpr std::size_t kAlign = ValueStore::kAlign;
constexpr std::uint32_t kStep = 64;  // holds taken at once by the store

std::atomic<std::uint32_t>& Holders(std::uint8_t* block) {
  return *std::launder(reinterpret_cast<std::atomic<std::uint32_t>*>(block));
}

std::uint8_t* BlockOf(const std::uint8_t* record) {
  return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(record) &
                                         ~static_cast<std::uintptr_t>(kBlock - 1));
}

std::uint8_t* NewBlock(std::size_t bytes, std::uint32_t holders) {
  auto* block = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{kBlock}));
  new (block) std::atomic<std::uint32_t>(holders);
  return block;
}

void Drop(std::uint8_t* block, std::uint32_t holds) {
  if (Holders(block).fetch_sub(holds, std::memory_order_acq_rel) == holds) {
    ::operator delete(block, std::align_val_t{kBlock});
  }
}

std::size_t RecordBytes(std::size_t size) {
  return (sizeof(std::uint32_t) + size + kAlign - 1) & ~(kAlign - 1);
}

// The count and the bytes at `at`.
const std::uint8_t* Write(std::uint8_t* at, const std::uint8_t* bytes, std::size_t size) {
  const auto count = static_cast<std::uint32_t>(size);
  std::memcpy(at, &count, sizeof count);
  std::memcpy(at + sizeof count, bytes, size);
  return at;
}

}  // namespace

void ValueData::Hold() const { Holders(BlockOf(record_)).fetch_add(1, std::memory_order_relaxed); }

void ValueData::Release() {
  Drop(BlockOf(record_), 1);
  record_ = nullptr;
}

ValueData::ValueData(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  std::uint8_t* block = NewBlock(kHeader + RecordBytes(size), 1);
  record_ = Write(block + kHeader, bytes, size);
}

ValueStore::~ValueStore() { LetGo(); }

void ValueStore::LetGo() {
  if (block_ != nullptr) Drop(block_, ahead_ + 1);
  block_ = nullptr;
  ahead_ = 0;
}

ValueData ValueStore::StoreElsewhere(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return ValueData();
  const std::size_t need = RecordBytes(size);
  if (kHeader + need > kBlock) return ValueData(bytes, size);  // a block of its own
  if (block_ == nullptr || used_ + need > kBlock) {
    LetGo();
    block_ = NewBlock(kBlock, 1);
    used_ = kHeader;
  }
  if (ahead_ == 0) {
    Holders(block_).fetch_add(kStep, std::memory_order_relaxed);
    ahead_ = kStep;
  }
  --ahead_;
  const std::uint8_t* record = Write(block_ + used_, bytes, size);
  used_ += need;
  return ValueData(record, 0);
}

}  // namespace regfile
