// Positions in a list of named entries, found by name without regard to ASCII case: an open table
// of each name's hash and position, nothing allocated per name. The entries' names stay where the
// entries hold them; the table is asked for them only to tell apart names of one hash. One pointer
// wide until its first name: most of a registry's keys never need one.
#ifndef VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H
#define VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>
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

  bool empty() const { return table_ == nullptr || table_->used == 0; }

  // The position of the entry named `name` (nameAt(position) gives an entry's name), or npos.
  template <typename NameAt>
  std::size_t Find(std::string_view name, const NameAt& nameAt) const {
    if (table_ == nullptr) return npos;
    const std::vector<Slot>& slots = table_->slots;
    const std::uint32_t hash = Hash(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.at == kEmpty) return npos;
      if (slot.at != kRemoved && slot.hash == hash && SameName(nameAt(slot.at), name)) {
        return slot.at;
      }
    }
  }

  // `name` is at `position` from now on; it is not in the table.
  void Add(std::string_view name, std::size_t position) {
    if (table_ == nullptr) table_ = std::make_unique<Table>();
    if ((table_->used + table_->removed + 1) * 4 > table_->slots.size() * 3) Grow();
    Put(Hash(name), static_cast<std::uint32_t>(position));
    ++table_->used;
  }

  // The entry at `position`, named `name`, is gone; positions of the others stay.
  void Remove(std::string_view name, std::size_t position) {
    if (table_ == nullptr) return;
    std::vector<Slot>& slots = table_->slots;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.at == kEmpty) return;
      if (slot.at == position) {
        slot.at = kRemoved;
        --table_->used;
        ++table_->removed;
        return;
      }
    }
  }

  void Clear() { table_.reset(); }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kRemoved = 0xFFFFFFFEu;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t at = kEmpty;
  };

  struct Table {
    std::vector<Slot> slots;  // a power of two of them, at most three quarters used or removed
    std::uint32_t used = 0;
    std::uint32_t removed = 0;
  };

  void Put(std::uint32_t hash, std::uint32_t position) {
    std::vector<Slot>& slots = table_->slots;
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (slots[i].at != kEmpty) i = (i + 1) & mask;
    slots[i] = Slot{hash, position};
  }

  // Twice the room for the names held (removed ones dropped), a power of two.
  void Grow() {
    std::vector<Slot> old;
    old.swap(table_->slots);
    std::size_t size = 16;
    while (size < (std::size_t{table_->used} + 1) * 2) size *= 2;
    table_->slots.assign(size, Slot{});
    for (const Slot& slot : old) {
      if (slot.at != kEmpty && slot.at != kRemoved) Put(slot.hash, slot.at);
    }
    table_->removed = 0;
  }

  std::unique_ptr<Table> table_;  // none until the first name
};

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_NAME_INDEX_H
