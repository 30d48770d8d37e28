// The addresses the emulated OS shows: in the call log and in reports, a heap block, an entry
// point or a callback appears as a number from the emulated OS's own counters, never as the host
// address the driver really holds, so that two runs of one scenario log the same bytes.
//
//   heap blocks   laid out one after another from kHeapBase, in allocation order, each at a
//                 16-byte boundary with a 16-byte gap; a freed block's number is not reused
//   code          entry points and callbacks, numbered from kCodeBase in the order first shown
#include <unordered_map>

#include "platform/host/host_internal.h"

namespace hostos::detail {
namespace {

constexpr std::uint64_t kHeapBase = 0x00100000;
constexpr std::uint64_t kCodeBase = 0x20000000;
constexpr std::uint64_t kCodeStep = 0x10;

struct AddressBook {
  std::unordered_map<const void*, std::uint64_t> blocks;
  std::uint64_t nextBlock = kHeapBase;
  std::unordered_map<const void*, std::uint64_t> code;
};

AddressBook& Book() {
  static AddressBook book;
  return book;
}

}  // namespace

void ResetAddresses() { Book() = AddressBook{}; }

std::uint64_t ShowNewBlock(const void* block, std::size_t size) {
  AddressBook& book = Book();
  const std::uint64_t shown = book.nextBlock;
  book.nextBlock += (static_cast<std::uint64_t>(size) + 15) / 16 * 16 + 16;
  book.blocks[block] = shown;
  return shown;
}

std::uint64_t ShownBlock(const void* block) {
  if (block == nullptr) return 0;
  const auto found = Book().blocks.find(block);
  return found == Book().blocks.end() ? HandleValue(block) : found->second;
}

void ForgetBlock(const void* block) { Book().blocks.erase(block); }

std::uint64_t ShownCode(const void* code) {
  if (code == nullptr) return 0;
  AddressBook& book = Book();
  const auto [at, fresh] = book.code.emplace(code, kCodeBase + kCodeStep * book.code.size());
  (void)fresh;
  return at->second;
}

}  // namespace hostos::detail

namespace hostos {
std::uint64_t ShownAddress(const void* address) {
  if (address == nullptr) return 0;
  const detail::AddressBook& book = detail::Book();
  if (const auto block = book.blocks.find(address); block != book.blocks.end()) return block->second;
  if (const auto code = book.code.find(address); code != book.code.end()) return code->second;
  return detail::HandleValue(address);
}

void* BlockShownAs(std::uint64_t shown) {
  for (const auto& [block, number] : detail::Book().blocks) {
    if (number == shown) return const_cast<void*>(block);
  }
  return nullptr;
}
}  // namespace hostos
