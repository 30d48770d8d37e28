// Positions in a list of named entries, found by name without regard to ASCII case: an open table
// of each name's hash and position, nothing allocated per name. The entries' names stay where the
// entries hold them; the table is asked for them only to tell apart names of one hash.
#ifndef VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H
#define VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/text/ascii.h"

namespace sim {

class NameIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::uint32_t Hash(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
    for (const char c : name) {
      h ^= static_cast<unsigned char>(FoldAscii(c));
      h *= 16777619u;
    }
    return h;
  }

  bool empty() const { return used_ == 0; }

  // The position of the entry named `name` (nameAt(position) gives an entry's name), or npos.
  template <typename NameAt>
  std::size_t Find(std::string_view name, const NameAt& nameAt) const {
    if (slots_.empty()) return npos;
    const std::uint32_t hash = Hash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.at == kEmpty) return npos;
      if (slot.at != kRemoved && slot.hash == hash && SameName(nameAt(slot.at), name)) {
        return slot.at;
      }
    }
  }

  // `name` is at `position` from now on; it is not in the table.
  void Add(std::string_view name, std::size_t position) {
    if ((used_ + removed_ + 1) * 4 > slots_.size() * 3) Grow();
    Put(Hash(name), static_cast<std::uint32_t>(position));
    ++used_;
  }

  // The entry at `position`, named `name`, is gone; positions of the others stay.
  void Remove(std::string_view name, std::size_t position) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.at == kEmpty) return;
      if (slot.at == position) {
        slot.at = kRemoved;
        --used_;
        ++removed_;
        return;
      }
    }
  }

  void Clear() {
    slots_.clear();
    used_ = 0;
    removed_ = 0;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kRemoved = 0xFFFFFFFEu;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t at = kEmpty;
  };

  void Put(std::uint32_t hash, std::uint32_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].at != kEmpty) i = (i + 1) & mask;
    slots_[i] = Slot{hash, position};
  }

  // Twice the room for the names held (removed ones dropped), a power of two.
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    std::size_t size = 16;
    while (size < (used_ + 1) * 2) size *= 2;
    slots_.assign(size, Slot{});
    for (const Slot& slot : old) {
      if (slot.at != kEmpty && slot.at != kRemoved) Put(slot.hash, slot.at);
    }
    removed_ = 0;
  }

  std::vector<Slot> slots_;  // empty until the first name
  std::uint32_t used_ = 0;
  std::uint32_t removed_ = 0;
};

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H
