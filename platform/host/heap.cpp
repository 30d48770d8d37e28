// The emulated heap: fixed blocks with accounting. Every block carries canary bytes behind it and
// starts filled with a pattern, so a write one byte too far or a read of unset contents shows.
// In sanitizer builds the canaries are also poisoned, so that a read past a block, which the
// canaries cannot see, stops the program as a write does; FreeBlock lifts that only to check them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/host/host_internal.h"
#include "platform/host/sanitizer.h"

namespace hostos {
namespace {

constexpr std::size_t kCanaryBytes = 8;
constexpr std::uint8_t kCanary = 0xFD;
constexpr std::uint8_t kFreshFill = 0xCD;

struct HeapState {
  std::unordered_map<const void*, std::size_t> live;  // block -> size
  HeapStats stats;
};

HeapState& State() {
  static HeapState state;
  return state;
}

std::size_t& HostLimit() {
  static std::size_t limit = SIZE_MAX;
  return limit;
}

void* HostAllocate(std::size_t size) {
  if (HostLimit() != SIZE_MAX && State().stats.liveBytes + size > HostLimit()) return nullptr;
  return std::malloc(size + kCanaryBytes);
}

void CheckCanary(const void* block, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  UnpoisonBytes(bytes + size, kCanaryBytes);
  for (std::size_t i = 0; i < kCanaryBytes; ++i) {
    if (bytes[size + i] != kCanary) {
      Violation("heap block of " + std::to_string(size) + " bytes written past its end");
    }
  }
}

}  // namespace

namespace detail {
void ResetHeap() {
  for (auto& [block, size] : State().live) {
    UnpoisonBytes(static_cast<const std::uint8_t*>(block) + size, kCanaryBytes);
    std::free(const_cast<void*>(block));
  }
  State() = HeapState{};
}
}  // namespace detail

HeapStats Heap() { return State().stats; }

void LimitHostHeap(std::size_t liveBytes) { HostLimit() = liveBytes; }

bool IsLiveBlock(const void* block) { return State().live.count(block) == 1; }

std::size_t BlockSize(const void* block) {
  auto found = State().live.find(block);
  return found == State().live.end() ? 0 : found->second;
}

}  // namespace hostos

using hostos::detail::CallScope;

void* AllocBlock(u32 flags, u32 size) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("AllocBlock");
  CallScope call(kOp, {{"flags", std::uint64_t{flags}}, {"size", std::uint64_t{size}}});
  auto& state = hostos::State();
  if (call.Injected()) {
    ++state.stats.failedAllocations;
    return call.ReturnFault<void*>();
  }
  void* block = hostos::HostAllocate(size);
  if (block == nullptr) {
    ++state.stats.hostRefusals;
    state.stats.largestRefused = std::max<std::size_t>(state.stats.largestRefused, size);
    return call.Return<void*>(nullptr);
  }
  std::memset(block, hostos::kFreshFill, size);
  std::memset(static_cast<std::uint8_t*>(block) + size, hostos::kCanary, hostos::kCanaryBytes);
  hostos::PoisonBytes(static_cast<std::uint8_t*>(block) + size, hostos::kCanaryBytes);
  state.live.emplace(block, size);
  ++state.stats.allocations;
  ++state.stats.liveBlocks;
  state.stats.liveBytes += size;
  state.stats.peakBytes = std::max(state.stats.peakBytes, state.stats.liveBytes);
  return call.ReturnShown(block, hostos::detail::ShowNewBlock(block, size));
}

uintptr_t FreeBlock(void* block) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("FreeBlock");
  CallScope call(kOp, {{"block", hostos::detail::ShownBlock(block)}});
  auto& state = hostos::State();
  if (block != nullptr) {
    auto found = state.live.find(block);
    if (found == state.live.end()) hostos::Violation("FreeBlock of a block that is not live");
    hostos::CheckCanary(block, found->second);
    state.stats.liveBytes -= found->second;
    --state.stats.liveBlocks;
    state.live.erase(found);
    hostos::detail::ForgetBlock(block);
    std::free(block);
  }
  if (call.Injected()) return call.ReturnFault<uintptr_t>();
  return call.Return<uintptr_t>(0);
}
