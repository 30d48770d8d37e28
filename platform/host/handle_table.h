// A map from handle values to what they stand for, in one flat array: the registry opens and
// closes a key for every subkey it enumerates, and a node-based map would allocate each time.
// Few handles are open at once, so the array stays small and probing short.
#ifndef VEXAMF_PLATFORM_HOST_HANDLE_TABLE_H
#define VEXAMF_PLATFORM_HOST_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hostos::detail {

template <typename T>
class HandleTable {
 public:
  std::size_t size() const { return size_; }

  // handle must not be 0 (it marks a free slot) nor present already.
  void Insert(std::uint64_t handle, T value) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(handle);
    while (slots_[i].handle != 0) i = Next(i);
    slots_[i] = Slot{handle, std::move(value)};
    ++size_;
  }

  T* Find(std::uint64_t handle) {
    if (slots_.empty() || handle == 0) return nullptr;
    for (std::size_t i = Home(handle); slots_[i].handle != 0; i = Next(i)) {
      if (slots_[i].handle == handle) return &slots_[i].value;
    }
    return nullptr;
  }

  // Linear probing without tombstones: later entries of the run move back into the hole. The
  // value erased goes to *erased when that is given.
  bool Erase(std::uint64_t handle, T* erased = nullptr) {
    if (slots_.empty() || handle == 0) return false;
    std::size_t hole = Home(handle);
    while (slots_[hole].handle != handle) {
      if (slots_[hole].handle == 0) return false;
      hole = Next(hole);
    }
    if (erased != nullptr) *erased = std::move(slots_[hole].value);
    slots_[hole] = Slot{};
    for (std::size_t i = Next(hole); slots_[i].handle != 0; i = Next(i)) {
      const std::size_t home = Home(slots_[i].handle);
      // The entry may fill the hole when its home is not cyclically within (hole, i].
      const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (stays) continue;
      slots_[hole] = std::move(slots_[i]);
      slots_[i] = Slot{};
      hole = i;
    }
    --size_;
    return true;
  }

 private:
  struct Slot {
    std::uint64_t handle = 0;
    T value{};
  };

  std::size_t Home(std::uint64_t handle) const {
    // Handles come in steps of 4: mix the bits so that consecutive ones spread.
    return static_cast<std::size_t>((handle * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  // Out of Insert's line, which every open of a key takes: few handles are open at once, and the
  // table soon stops growing.
  [[gnu::noinline]] void Grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    size_ = 0;
    for (Slot& slot : old) {
      if (slot.handle != 0) Insert(slot.handle, std::move(slot.value));
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t size_ = 0;
};

}  // namespace hostos::detail

#endif  // VEXAMF_PLATFORM_HOST_HANDLE_TABLE_H
