// The emulated registry: a tree of keys under the local-machine root with typed values.
//
// Subkeys keep their creation order and enumerate by index in constant time; a hash index on the
// folded name opens one by name in constant time. Open keys are handles into the tree: a key
// deleted while open answers kErrorKeyDeleted to every later operation on that handle.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/host/handle_table.h"
#include "platform/host/host_internal.h"
#include "platform/host/node_pool.h"

namespace hostos {
namespace {

// A value's bytes, kept inside the value itself up to kInline of them: most values are numbers
// and short texts, and reading one then touches no memory but the key's list of values. Larger
// ones live in a block of their own, whose address the inline bytes hold, or are borrowed: left
// where their owner keeps them (an imported file's ops, which outlive the registry built from
// them), marked so in the last inline byte.
class ValueBytes {
 public:
  ValueBytes() = default;
  explicit ValueBytes(const Bytes& bytes) { Assign(bytes.data(), bytes.size()); }
  ValueBytes(const std::uint8_t* data, std::size_t size) { Assign(data, size); }
  static ValueBytes Borrowed(const std::uint8_t* data, std::size_t size) {
    ValueBytes out;
    if (size <= kInline) {
      out.Assign(data, size);
    } else {
      out.size_ = static_cast<std::uint32_t>(size);
      std::memcpy(out.bytes_, &data, sizeof data);
      out.bytes_[kInline - 1] = kBorrowedMark;
    }
    return out;
  }
  ValueBytes(const ValueBytes& other) { Assign(other.begin(), other.size_); }
  ValueBytes(ValueBytes&& other) noexcept : size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.size_ = 0;
  }
  ValueBytes& operator=(ValueBytes other) noexcept {
    std::swap(size_, other.size_);
    std::uint8_t held[kInline];
    std::memcpy(held, bytes_, kInline);
    std::memcpy(bytes_, other.bytes_, kInline);
    std::memcpy(other.bytes_, held, kInline);
    return *this;
  }
  ~ValueBytes() {
    if (!IsBorrowed()) delete[] Heap();
  }

  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return size_ <= kInline ? bytes_ : Heap(); }
  const std::uint8_t* end() const { return begin() + size_; }
  Bytes ToBytes() const { return Bytes(begin(), end()); }

 private:
  static constexpr std::size_t kInline = 12;        // a number, a text of up to five letters
  static constexpr std::uint8_t kBorrowedMark = 1;  // after the address, in bytes no owner uses
  static_assert(sizeof(std::uint8_t*) < kInline);

  bool IsBorrowed() const { return size_ > kInline && bytes_[kInline - 1] == kBorrowedMark; }

  void Assign(const std::uint8_t* data, std::size_t size) {
    size_ = static_cast<std::uint32_t>(size);
    std::uint8_t* to = bytes_;
    if (size > kInline) {
      to = new std::uint8_t[size];
      std::memcpy(bytes_, &to, sizeof to);
    }
    if (size != 0) std::memcpy(to, data, size);
  }
  std::uint8_t* Heap() const {
    std::uint8_t* heap = nullptr;
    if (size_ > kInline) std::memcpy(&heap, bytes_, sizeof heap);
    return heap;
  }

  std::uint32_t size_ = 0;  // a value's size is a 32-bit number on the device too
  std::uint8_t bytes_[kInline] = {};
};
static_assert(sizeof(ValueBytes) == 16);

// A name as the registry keeps it: up to kInline UTF-16 units inside the name itself, a longer one
// in a block of its own, whose address the units' place holds. Most names are short ("Drivers",
// "Vendor_0001", "Order"), and a key's name is then read from the key's own node: comparing it
// waits for no other memory.
template <std::size_t kInline>
class StoredName {
 public:
  StoredName() = default;
  explicit StoredName(std::u16string_view text) { Assign(text); }
  StoredName(const StoredName& other) { Assign(other); }
  StoredName(StoredName&& other) noexcept : size_(other.size_) {
    std::memcpy(units_, other.units_, sizeof units_);
    other.size_ = 0;
  }
  StoredName& operator=(StoredName other) noexcept {
    std::swap(size_, other.size_);
    char16_t held[kInline];
    std::memcpy(held, units_, sizeof units_);
    std::memcpy(units_, other.units_, sizeof units_);
    std::memcpy(other.units_, held, sizeof units_);
    return *this;
  }
  ~StoredName() { delete[] Heap(); }

  std::size_t size() const { return size_; }
  const char16_t* data() const { return size_ <= kInline ? units_ : Heap(); }
  operator std::u16string_view() const { return {data(), size_}; }  // NOLINT: read as the text

 private:
  static_assert(sizeof(char16_t*) <= kInline * sizeof(char16_t));

  void Assign(std::u16string_view text) {
    size_ = static_cast<std::uint32_t>(text.size());
    char16_t* to = units_;
    if (text.size() > kInline) {
      to = new char16_t[text.size()];
      std::memcpy(units_, &to, sizeof to);
    }
    if (!text.empty()) std::memcpy(to, text.data(), text.size() * sizeof(char16_t));
  }
  char16_t* Heap() const {
    char16_t* heap = nullptr;
    if (size_ > kInline) std::memcpy(&heap, units_, sizeof heap);
    return heap;
  }

  std::uint32_t size_ = 0;
  char16_t units_[kInline] = {};
};
// A key's name in 32 bytes as a std::u16string takes, with twice its units inline; a value's in
// 24, room for the names values mostly have.
using KeyName = StoredName<14>;
using ValueName = StoredName<10>;
static_assert(sizeof(KeyName) == 32 && sizeof(ValueName) == 24);

struct StoredData {
  std::uint32_t type = 0;
  ValueBytes data;
};

struct StoredValue {
  std::uint32_t name;  // in gValueNames
  StoredData value;
};

// A list held by one pointer to a block with its count, its room and `Extra` (what its owner
// keeps beside it), the elements after them; none at all while empty. An imported file makes
// tens of thousands of keys with a few values and subkeys each: a std::vector would spend 24
// bytes of the node on each list, and a list with more to keep a second block.
template <typename T, typename Extra>
class BlockList {
 public:
  BlockList() = default;
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList() { Release(block_); }

  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  T& operator[](std::size_t i) { return Items(block_)[i]; }
  const T& operator[](std::size_t i) const { return Items(block_)[i]; }
  T* begin() { return block_ == nullptr ? nullptr : Items(block_); }
  T* end() { return begin() + size(); }
  const T* begin() const { return block_ == nullptr ? nullptr : Items(block_); }
  const T* end() const { return begin() + size(); }
  // Null while the list has never had room.
  Extra* extra() { return block_; }
  const Extra* extra() const { return block_; }

  // Room for `count` elements in all.
  void reserve(std::size_t count) {
    if (count <= Capacity()) return;
    auto* grown = static_cast<Block*>(::operator new(sizeof(Block) + count * sizeof(T)));
    new (grown) Block{{block_ == nullptr ? Extra{} : static_cast<const Extra&>(*block_)}, 0,
                      static_cast<std::uint32_t>(count)};
    for (T& element : *this) {
      new (Items(grown) + grown->size) T(std::move(element));
      ++grown->size;
    }
    Release(block_);
    block_ = grown;
  }
  void push_back(T element) {
    AppendMade([&](void* at) { new (at) T(std::move(element)); });
  }
  // One more element, made in its place by make(address), which must not fail: an element with
  // parts of its own is then built where it stays rather than moved there through temporaries.
  template <typename Make>
  void AppendMade(Make make) {
    if (size() == Capacity()) reserve(std::max<std::size_t>(4, Capacity() * 2));
    make(static_cast<void*>(Items(block_) + block_->size));
    ++block_->size;
  }
  // The elements after it move down one place.
  void erase(std::size_t position) {
    T* items = Items(block_);
    for (std::size_t i = position; i + 1 < block_->size; ++i) items[i] = std::move(items[i + 1]);
    items[block_->size - 1].~T();
    --block_->size;
  }
  // The elements moved out, the list left without any (and without room).
  std::vector<T> TakeAll() {
    std::vector<T> all;
    all.reserve(size());
    for (T& element : *this) all.push_back(std::move(element));
    Release(block_);
    block_ = nullptr;
    return all;
  }

 private:
  // Extra as a base: an empty one takes no room.
  struct Block : Extra {
    std::uint32_t size;
    std::uint32_t capacity;
  };  // the elements follow, at a multiple of their alignment
  static_assert(sizeof(Block) % alignof(T) == 0 && alignof(T) <= alignof(std::max_align_t));
  static_assert(!std::is_empty_v<Extra> || sizeof(Block) == 2 * sizeof(std::uint32_t));

  static T* Items(Block* block) { return reinterpret_cast<T*>(block + 1); }
  static const T* Items(const Block* block) { return reinterpret_cast<const T*>(block + 1); }
  std::size_t Capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
  static void Release(Block* block) {
    if (block == nullptr) return;
    for (std::uint32_t i = 0; i < block->size; ++i) Items(block)[i].~T();
    block->~Block();
    ::operator delete(block);
  }

  Block* block_ = nullptr;
};

// A key's values in the order first set: most keys of an imported file have a few, read by name.
struct NoExtra {};
using ValueList = BlockList<StoredValue, NoExtra>;
static_assert(sizeof(ValueList) == sizeof(void*));

char16_t FoldUnit(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameFoldedUnits(const char16_t* a, const char16_t* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  }
  return true;
}

// Names looked up are mostly written as they are stored: four units at a time while they are the
// same (the last four overlapping those before), the fold only where units differ.
inline bool SameFolded(std::u16string_view a, std::u16string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size < 4) return SameFoldedUnits(a.data(), b.data(), size);
  auto four = [](const char16_t* at) {
    std::uint64_t units;
    std::memcpy(&units, at, sizeof units);
    return units;
  };
  for (std::size_t i = 0; i + 4 < size; i += 4) {
    if (four(a.data() + i) != four(b.data() + i)) return SameFoldedUnits(a.data(), b.data(), size);
  }
  return four(a.data() + size - 4) == four(b.data() + size - 4) ||
         SameFoldedUnits(a.data(), b.data(), size);
}

// Up to this many values, a scan of the names beats a hash lookup: their names lie in the key's
// list of values, at hand.
constexpr std::size_t kValueScanLimit = 8;
// Up to this many subkeys, a scan of their hashes, which lie beside the subkeys' addresses in the
// key's list of them: a subkey's node, somewhere else, is read only where a hash agrees, so that
// a name not there (each new key) waits for nothing but the list.
constexpr std::size_t kSubkeyScanLimit = 16;

// A hash of the name as the registry compares names (ASCII letters folded), made without a
// folded copy. Names that end in a number (up to nine digits) and differ only in it by less than
// eight, as keys made one after another are named ("Drivers\Active\NN", "Vendor_0001"), differ
// only in the low three bits: their slots in a name index lie in one cache line, so that making,
// finding or removing the next such name finds its slot's memory at hand rather than waiting for
// a line of its own in a table too large to stay in the cache. Numbers apart by eight or more
// hash apart, which keeps the runs of slots taken short.
inline std::uint32_t FoldedHash(std::u16string_view name) {
  std::size_t digitsAt = name.size();
  std::uint32_t number = 0;
  for (std::uint32_t scale = 1; digitsAt > 0 && scale <= 100000000u; scale *= 10) {  // 9 digits
    const auto digit = static_cast<std::uint32_t>(name[digitsAt - 1] - u'0');
    if (digit > 9) break;
    number += digit * scale;
    --digitsAt;
  }
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < digitsAt; ++i) hash = (hash ^ FoldUnit(name[i])) * 16777619u;
  const std::size_t digits = name.size() - digitsAt;
  // The count of digits too: "01" and "1" are two names.
  if (digits != 0)
    hash = (hash ^ ((number >> 3) << 4 | static_cast<std::uint32_t>(digits))) * 16777619u;
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  return digits == 0 ? hash : (hash & ~7u) | ((hash + number) & 7u);
}

// Folded name -> position in a list of names, for lists longer than a scan suits: built when
// first needed, then kept up to date as names come and go; dropped when one changes its name (and
// built again when next needed). Most keys never need one. An open table of hashes and positions:
// a lookup allocates nothing and compares names only where the hashes agree. named(i) says
// whether the name at position i of count is the one looked up, of FoldedHash `hash`; hashAt(i)
// gives the FoldedHash of the name at i.
class NameIndex {
 public:
  template <typename Named, typename HashAt>
  std::optional<std::size_t> Find(std::uint32_t hash, std::size_t count, Named named,
                                  HashAt hashAt) {
    if (slots_ == nullptr) {
      for (std::size_t i = 0; i < count; ++i) Insert(hashAt(i), i);
      if (slots_ == nullptr) return std::nullopt;  // no names yet
    }
    for (std::size_t i = Home(hash); slots_[i].position != kEmpty; i = Next(i)) {
      if (slots_[i].hash == hash && named(slots_[i].position)) return slots_[i].position;
    }
    return std::nullopt;
  }
  void Added(std::uint32_t hash, std::size_t position) {
    if (slots_ != nullptr) Insert(hash, position);
  }
  // The name at position, of that hash, is gone and the count names after it moved down by one:
  // the index follows them, so removing the last name (as a device's stop does) costs what adding
  // it did.
  template <typename HashAt>
  void Removed(std::uint32_t hash, std::size_t position, std::size_t count, HashAt hashAt) {
    if (slots_ == nullptr) return;
    Erase(SlotOf(hash, position));
    for (std::size_t i = position; i < count; ++i) {
      slots_[SlotOf(hashAt(i), i + 1)].position = static_cast<std::uint32_t>(i);
    }
  }
  void Drop() {
    slots_.reset();
    capacity_ = 0;
    size_ = 0;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t position = kEmpty;
  };

  std::size_t Home(std::uint32_t hash) const { return hash & (capacity_ - 1); }
  std::size_t Next(std::size_t i) const { return (i + 1) & (capacity_ - 1); }

  void Insert(std::uint32_t hash, std::size_t position) {
    if ((size_ + 1) * 2 > capacity_) {
      const std::size_t oldCapacity = capacity_;
      std::unique_ptr<Slot[]> old = std::move(slots_);
      capacity_ = oldCapacity == 0 ? 16 : capacity_ * 2;
      slots_ = std::make_unique<Slot[]>(capacity_);
      for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (old[i].position != kEmpty) Place(old[i]);
      }
    }
    Place(Slot{hash, static_cast<std::uint32_t>(position)});
    ++size_;
  }
  void Place(const Slot& slot) {
    std::size_t i = Home(slot.hash);
    while (slots_[i].position != kEmpty) i = Next(i);
    slots_[i] = slot;
  }
  // The slot holding position, whose name hashes to hash: it is there.
  std::size_t SlotOf(std::uint32_t hash, std::size_t position) const {
    std::size_t i = Home(hash);
    while (slots_[i].position != position) i = Next(i);
    return i;
  }
  // Linear probing without tombstones: later slots of the run move back into the hole.
  void Erase(std::size_t hole) {
    slots_[hole] = Slot{};
    for (std::size_t i = Next(hole); slots_[i].position != kEmpty; i = Next(i)) {
      const std::size_t home = Home(slots_[i].hash);
      // The slot may fill the hole when its home is not cyclically within (hole, i].
      const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      slots_[i] = Slot{};
      hole = i;
    }
    --size_;
  }

  std::unique_ptr<Slot[]> slots_;  // null until built; a power of two of them, at most half full
  std::uint32_t capacity_ = 0;
  std::uint32_t size_ = 0;
};

// The names values have, each held once for the whole registry: a platform file names "Dll" and
// "Order" in key after key, and a value then holds its name's number (4 bytes) rather than the
// name (24). Names that differ only in the case of ASCII letters are one name, as the registry
// compares them; the spelling kept is the first one met, which nothing reads back (a value's
// name shows only as its length, which the case does not change). Kept until the registry is
// reset: a name once used is likely to be used again.
class ValueNames {
 public:
  using Id = std::uint32_t;

  // hash: FoldedHash(name).
  Id Intern(std::u16string_view name, std::uint32_t hash) {
    if (const std::optional<Id> id = Find(name, hash)) return *id;
    index_.Added(hash, entries_.size());
    entries_.push_back(Entry{ValueName(name), hash});
    return static_cast<Id>(entries_.size() - 1);
  }
  // None: no value anywhere has that name.
  std::optional<Id> Find(std::u16string_view name, std::uint32_t hash) const {
    const std::optional<std::size_t> position = index_.Find(
        hash, entries_.size(), [&](std::size_t i) { return SameFolded(entries_[i].name, name); },
        [this](std::size_t i) { return entries_[i].hash; });
    return position ? std::optional<Id>(static_cast<Id>(*position)) : std::nullopt;
  }
  // The names set last, as their setter spelt them (in UTF-8): an imported file names "Dll" and
  // "Order" in key after key, and such a name's number is then found without a conversion or a
  // hash.
  bool Recent(std::string_view name, Id& id) const {
    for (const RecentName& recent : recent_) {
      if (recent.known && recent.name == name) {
        id = recent.id;
        return true;
      }
    }
    return false;
  }
  void Remember(std::string_view name, Id id) {
    RecentName& oldest = recent_[nextRecent_];
    nextRecent_ = (nextRecent_ + 1) % kRecent;
    oldest.name.assign(name);
    oldest.id = id;
    oldest.known = true;
  }

  std::u16string_view Name(Id id) const { return entries_[id].name; }
  std::size_t Length(Id id) const { return entries_[id].name.size(); }
  std::uint32_t Hash(Id id) const { return entries_[id].hash; }

 private:
  struct Entry {
    ValueName name;
    std::uint32_t hash;
  };
  std::vector<Entry> entries_;
  mutable NameIndex index_;
  static constexpr std::size_t kRecent = 8;
  struct RecentName {
    std::string name;
    Id id = 0;
    bool known = false;
  };
  RecentName recent_[kRecent];
  std::size_t nextRecent_ = 0;
};

// Declared before the registry's state, and reset with it.
ValueNames gValueNames;

struct KeyNode;

// The name indexes of a key with more subkeys or values than a scan suits, made when first
// needed: most keys have neither, and a node then spends one pointer on both.
struct KeyIndexes {
  NameIndex subkeys;
  NameIndex values;
};

// A subkey as its parent lists it: the hash of its name beside its node.
struct Subkey {
  std::unique_ptr<KeyNode> node;
  std::uint32_t hash = 0;
};

// A key's subkeys in enumeration order, with what its lookups keep of them in the same block:
// most keys of an imported file have none, and spend one pointer on them.
struct SubkeysKept {
  std::uint32_t lastEnumerated = 0;
  std::uint32_t longest = 0;
};

class SubkeyList : public BlockList<Subkey, SubkeysKept> {
 public:
  // The subkey enumerated last (0 when none was): the loader opens each subkey by name right
  // after enumerating it, and a look at this one first spares the hash lookup.
  std::uint32_t LastEnumerated() const { return extra() == nullptr ? 0 : extra()->lastEnumerated; }
  void Enumerated(std::uint32_t position) { extra()->lastEnumerated = position; }  // one of them
  // The longest subkey name as the key keeps it (0 without subkeys).
  std::uint32_t Longest() const { return extra() == nullptr ? 0 : extra()->longest; }
  void SetLongest(std::uint32_t longest) {
    if (extra() != nullptr) extra()->longest = longest;
  }
};

// The fields are ordered to pack, those a visit of a key reads first (whether it is gone, its
// name, its values) together: an imported platform file makes one of these for every key.
struct KeyNode {
  bool deleted = false;
  bool longestKnown = true;
  // Handles open on the key, a plain count beside the flag an open handle reads anyway: a key
  // deleted while any is open is kept, answering kErrorKeyDeleted, until the registry is reset.
  std::uint32_t openHandles = 0;
  KeyName name;
  ValueList values;
  KeyNode* parent = nullptr;
  // Their longest name is kept as subkeys come (longestKnown), and recounted when asked after the
  // longest went.
  SubkeyList subkeys;
  mutable std::unique_ptr<KeyIndexes> indexes;

  KeyIndexes& Indexes() const {
    if (indexes == nullptr) indexes = std::make_unique<KeyIndexes>();
    return *indexes;
  }

  std::size_t LongestSubkey() {
    if (!longestKnown) {
      std::size_t longest = 0;
      for (const Subkey& child : subkeys) longest = std::max(longest, child.node->name.size());
      subkeys.SetLongest(static_cast<std::uint32_t>(longest));
      longestKnown = true;
    }
    return subkeys.Longest();
  }
  void SubkeyNamed(std::size_t length) {
    if (longestKnown)
      subkeys.SetLongest(std::max(subkeys.Longest(), static_cast<std::uint32_t>(length)));
  }

  KeyNode* FindSubkey(std::u16string_view subkeyName) const {
    const std::uint32_t last = subkeys.LastEnumerated();
    if (last < subkeys.size() && SameFolded(subkeys[last].node->name, subkeyName)) {
      return subkeys[last].node.get();
    }
    const std::optional<std::size_t> position = SubkeyPosition(subkeyName, FoldedHash(subkeyName));
    return position ? subkeys[*position].node.get() : nullptr;
  }

  // hash: FoldedHash(subkeyName).
  std::optional<std::size_t> SubkeyPosition(std::u16string_view subkeyName,
                                            std::uint32_t hash) const {
    if (subkeys.size() <= kSubkeyScanLimit) {
      for (std::size_t i = 0; i < subkeys.size(); ++i) {
        if (subkeys[i].hash == hash && SameFolded(subkeys[i].node->name, subkeyName)) return i;
      }
      return std::nullopt;
    }
    return Indexes().subkeys.Find(
        hash, subkeys.size(),
        [&](std::size_t i) { return SameFolded(subkeys[i].node->name, subkeyName); },
        [this](std::size_t i) { return subkeys[i].hash; });
  }

  // Makes a subkey of that name, which the key does not have; hash: FoldedHash(subkeyName).
  KeyNode* AddSubkey(std::u16string_view subkeyName, std::uint32_t hash) {
    auto child = std::make_unique<KeyNode>();
    child->name = KeyName(subkeyName);
    child->parent = this;
    KeyNode* added = child.get();
    if (indexes != nullptr) indexes->subkeys.Added(hash, subkeys.size());
    subkeys.push_back(Subkey{std::move(child), hash});
    SubkeysChanged();
    SubkeyNamed(subkeyName.size());
    return added;
  }

  // Gives the subkey at position a new name; the caller has made sure no other subkey has it.
  void RenameSubkey(std::size_t position, std::u16string_view newName) {
    subkeys[position].node->name = KeyName(newName);
    subkeys[position].hash = FoldedHash(newName);
    if (indexes != nullptr) indexes->subkeys.Drop();
    longestKnown = false;
    SubkeysChanged();
  }

  std::optional<std::size_t> ValuePosition(std::u16string_view valueName) {
    // A few names are compared as they are (the names' table is at hand: few names, read often);
    // a hash only for a key with more values than a scan suits.
    if (values.size() <= kValueScanLimit) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (SameFolded(gValueNames.Name(values[i].name), valueName)) return i;
      }
      return std::nullopt;
    }
    const std::optional<ValueNames::Id> named = gValueNames.Find(valueName, FoldedHash(valueName));
    if (!named) return std::nullopt;
    return ValuePosition(*named);
  }

  // In line for a key of few values (most keys, and every look a start makes), the index of a
  // key of many out of it: the call cost as much as the scan.
  [[gnu::always_inline]] std::optional<std::size_t> ValuePosition(ValueNames::Id valueName) {
    const std::size_t count = values.size();
    if (count > kValueScanLimit) return IndexedValuePosition(valueName);
    for (std::size_t i = 0; i < count; ++i) {
      if (values[i].name == valueName) return i;
    }
    return std::nullopt;
  }
  [[gnu::noinline]] std::optional<std::size_t> IndexedValuePosition(ValueNames::Id valueName) {
    return Indexes().values.Find(
        gValueNames.Hash(valueName), values.size(),
        [&](std::size_t i) { return values[i].name == valueName; },
        [this](std::size_t i) { return gValueNames.Hash(values[i].name); });
  }

  // Adds a value of a name the key does not have.
  void AddValue(ValueNames::Id valueName, std::uint32_t type, ValueBytes&& data) {
    if (indexes != nullptr) indexes->values.Added(gValueNames.Hash(valueName), values.size());
    values.AppendMade(
        [&](void* at) { new (at) StoredValue{valueName, StoredData{type, std::move(data)}}; });
  }

  void RemoveValue(std::size_t position) {
    const std::uint32_t hash = gValueNames.Hash(values[position].name);
    values.erase(position);
    if (indexes == nullptr) return;
    indexes->values.Removed(hash, position, values.size(),
                            [this](std::size_t i) { return gValueNames.Hash(values[i].name); });
  }

  // From the registry's pool of nodes (NodePool).
  static void* operator new(std::size_t size);
  static void operator delete(void* node);

  KeyNode() = default;
  KeyNode(const KeyNode&) = delete;
  KeyNode& operator=(const KeyNode&) = delete;
  // A tree thousands of levels deep is taken apart in a loop: a destructor call for each level
  // would run out of stack.
  ~KeyNode() {
    std::vector<Subkey> doomed = subkeys.TakeAll();
    while (!doomed.empty()) {
      std::unique_ptr<KeyNode> key = std::move(doomed.back().node);
      doomed.pop_back();
      for (Subkey& child : key->subkeys) doomed.push_back(std::move(child));
      key->subkeys.TakeAll();
    }
  }

  // Marks the key and those below it deleted; whether a handle is open on any of them.
  bool MarkDeleted() {
    if (subkeys.size() == 0) {  // most keys deleted (a device's active key): no list to walk
      deleted = true;
      return openHandles != 0;
    }
    bool held = false;
    std::vector<KeyNode*> below = {this};
    while (!below.empty()) {
      KeyNode* key = below.back();
      below.pop_back();
      key->deleted = true;
      held = held || key->openHandles != 0;
      for (const Subkey& child : key->subkeys) below.push_back(child.node.get());
    }
    return held;
  }

  // The subkey taken out of the tree, marked deleted (null when there is none of that name).
  // Costs what the subkeys after it cost to move down: nothing for the last.
  std::unique_ptr<KeyNode> RemoveSubkey(std::u16string_view subkeyName, bool& held) {
    const std::optional<std::size_t> position = SubkeyPosition(subkeyName, FoldedHash(subkeyName));
    if (!position) return nullptr;
    return RemoveSubkeyAt(*position, held);
  }

  // The subkey at position, as RemoveSubkey takes it out.
  std::unique_ptr<KeyNode> RemoveSubkeyAt(std::size_t position, bool& held) {
    const std::uint32_t hash = subkeys[position].hash;
    std::unique_ptr<KeyNode> removed = std::move(subkeys[position].node);
    held = removed->MarkDeleted();
    subkeys.erase(position);
    if (indexes != nullptr) {
      indexes->subkeys.Removed(hash, position, subkeys.size(),
                               [this](std::size_t i) { return subkeys[i].hash; });
    }
    if (subkeys.size() != 0) subkeys.Enumerated(0);
    if (removed->name.size() == subkeys.Longest()) longestKnown = false;
    SubkeysChanged();
    return removed;
  }

  // A number that changes whenever a subkey comes, goes or is renamed, unique across keys: a
  // reader that saw the same stamp before knows the subkeys are as they were.
  std::uint64_t subkeyStamp = NextStamp();
  void SubkeysChanged() { subkeyStamp = NextStamp(); }
  static std::uint64_t NextStamp() {
    static std::uint64_t last = 0;
    return ++last;
  }

  StoredValue* FindValue(std::u16string_view valueName) {
    const std::optional<std::size_t> position = ValuePosition(valueName);
    return position ? &values[*position] : nullptr;
  }
};

// On a 64-bit host 80 bytes: an imported platform file makes one for every key.
static_assert(sizeof(void*) != 8 || sizeof(KeyNode) == 80);

// Before the registry's state, which takes its root from it at once.
detail::NodePool gKeyNodes(sizeof(KeyNode));

void* KeyNode::operator new(std::size_t size) {
  (void)size;  // a KeyNode's, nothing derives from it
  return gKeyNodes.Take();
}

void KeyNode::operator delete(void* node) { gKeyNodes.Give(node); }

struct RegistryState {
  std::unique_ptr<KeyNode> root = std::make_unique<KeyNode>();
  detail::HandleTable<KeyNode*> open;  // handle -> key
  // Deleted keys a handle was open on when they went (with the keys below them).
  std::vector<std::unique_ptr<KeyNode>> deletedWhileOpen;
  std::uintptr_t nextHandle = 0x1000;
  // The key Create gave last and the keys on its path: an imported file sets its values one
  // after another on the same key, and names its keys next to the one before. Forgotten
  // whenever a key goes or changes its name.
  std::string createdPath;
  KeyNode* created = nullptr;
  struct PathStep {
    std::size_t end;  // of the component in createdPath
    KeyNode* node;
  };
  std::vector<PathStep> createdSteps;
  // The handle opened last and the one found in the table last, with their keys: the loader opens
  // a subkey, reads its values and closes it between enumerations of the key it holds open, and
  // each of those calls then finds its key without a look in the table. A handle is forgotten
  // here when it is closed; none is 0.
  struct ResolvedHandle {
    std::uintptr_t handle = 0;
    KeyNode* node = nullptr;
  };
  ResolvedHandle openedLast;
  ResolvedHandle foundLast;
};

// An object of the library rather than a function-local static: every registry call reaches it,
// and a static's guard costs a call each time. Nothing runs before the library's own
// initialisation that could use the registry.
RegistryState gRegistry;

inline RegistryState& State() { return gRegistry; }

// Counted for the keys held by their node (see HoldKey): after a reset a held node is gone, and
// after a rename the path it was held by may name another key or none.
std::uint64_t gResets = 0;
std::uint64_t gRenames = 0;

// Removes parent's subkey of that name: whether there was one.
bool RemoveSubkey(KeyNode& parent, std::u16string_view subkeyName) {
  bool held = false;
  std::unique_ptr<KeyNode> removed = parent.RemoveSubkey(subkeyName, held);
  if (removed == nullptr) return false;
  if (held) State().deletedWhileOpen.push_back(std::move(removed));
  return true;
}

KeyHandle OpenHandle(KeyNode* node) {
  RegistryState& state = State();
  const std::uintptr_t handle = state.nextHandle;
  state.nextHandle += 4;
  state.open.Insert(handle, node);
  state.openedLast = {handle, node};
  ++node->openHandles;
  return reinterpret_cast<KeyHandle>(handle);
}

enum class WalkResult { kFound, kAbsent, kNotAPath };

// The key at path below from, in one pass over the path. A trailing separator is accepted, as
// the desktop registry accepts it; an empty component anywhere else is not a path, even when
// an earlier component is already absent.
WalkResult Walk(KeyNode* from, std::u16string_view path, KeyNode*& found) {
  KeyNode* node = from;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end == start) return WalkResult::kNotAPath;
    if (node != nullptr) node = node->FindSubkey(path.substr(start, end - start));
    start = end + 1;
  }
  found = node;
  return node == nullptr ? WalkResult::kAbsent : WalkResult::kFound;
}

// The subkey of from enumerated last when path is its name, else null: the loader opens each
// subkey by the name it was just given, and a name is a path of one component (no key's name has
// a separator), so that the walk's search of the path for separators is spared.
KeyNode* EnumeratedLastNamed(const KeyNode& from, std::u16string_view path) {
  const std::uint32_t last = from.subkeys.LastEnumerated();
  if (path.empty() || last >= from.subkeys.size()) return nullptr;
  KeyNode* const node = from.subkeys[last].node.get();
  return SameFolded(node->name, path) ? node : nullptr;
}

KeyNode* Walk(KeyNode* from, std::u16string_view path) {
  KeyNode* found = nullptr;
  return Walk(from, path, found) == WalkResult::kFound ? found : nullptr;
}

// text in UTF-16, in the buffer given: a path or a name looked up then allocates nothing.
// ASCII, most names, is widened unit by unit in place (the string's assign from a range of
// another character type makes a temporary string first).
const std::u16string& Utf16Into(std::u16string& buffer, std::string_view text) {
  if (!detail::WidenAscii(text, buffer)) buffer = ToUtf16(text);
  return buffer;
}

KeyNode* Find(std::string_view path) {
  static std::u16string buffer;
  return Walk(State().root.get(), Utf16Into(buffer, path));
}

KeyNode* Create(std::string_view path) {
  RegistryState& state = State();
  if (state.created != nullptr && path == state.createdPath) return state.created;
  if (state.created == nullptr) state.createdSteps.clear();
  // Start from the deepest key the path shares with the one created last: the bytes the two
  // paths begin with alike are counted once, eight at a time.
  KeyNode* node = state.root.get();
  std::size_t start = 0;
  std::size_t kept = 0;
  if (!state.createdSteps.empty()) {
    const std::string& last = state.createdPath;
    const std::size_t most = std::min(path.size(), last.size());
    std::size_t same = 0;
    for (; same + 8 <= most; same += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, path.data() + same, sizeof a);
      std::memcpy(&b, last.data() + same, sizeof b);
      if (a != b) break;
    }
    while (same < most && path[same] == last[same]) ++same;
    for (std::size_t i = state.createdSteps.size(); i > 0; --i) {
      const RegistryState::PathStep& step = state.createdSteps[i - 1];
      if (step.end <= same && (path.size() == step.end || path[step.end] == '\\')) {
        node = step.node;
        start = step.end + 1;
        kept = i;
        break;
      }
    }
  }
  state.createdSteps.resize(kept);
  state.createdPath.assign(path);
  // As Walk reads a path: a trailing separator is accepted, an empty component is not.
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end == start) {
      state.created = nullptr;
      Violation("registry path with an empty component: " + std::string(path));
    }
    static std::u16string buffer;  // most components name a key that is there already
    const std::u16string& part = Utf16Into(buffer, path.substr(start, end - start));
    // By name alone: the importer creates keys, it does not enumerate them.
    const std::uint32_t hash = FoldedHash(part);
    const std::optional<std::size_t> position = node->SubkeyPosition(part, hash);
    node = position ? node->subkeys[*position].node.get() : node->AddSubkey(part, hash);
    state.createdSteps.push_back(RegistryState::PathStep{end, node});
    start = end + 1;
  }
  state.created = node;
  return node;
}

// The key behind a handle the driver holds, or null with the reason. In line: every operation on
// a key takes it, and its call cost as much as its look.
[[gnu::always_inline]] inline KeyNode* Resolve(KeyHandle key, u32& status) {
  RegistryState& state = State();
  if (key == LOCAL_MACHINE_ROOT) return state.root.get();
  const auto handle = reinterpret_cast<std::uintptr_t>(key);
  KeyNode* node = nullptr;
  if (handle == 0) {
    status = kErrorInvalidHandle;
    return nullptr;
  }
  if (handle == state.openedLast.handle) {
    node = state.openedLast.node;
  } else if (handle == state.foundLast.handle) {
    node = state.foundLast.node;
  } else {
    KeyNode* const* found = state.open.Find(handle);
    if (found == nullptr) {
      status = kErrorInvalidHandle;
      return nullptr;
    }
    node = *found;
    state.foundLast = {handle, node};
  }
  if (node->deleted) {
    status = kErrorKeyDeleted;
    return nullptr;
  }
  return node;
}

// The handle is closed: Resolve no longer finds it.
void ForgetResolved(std::uintptr_t handle) {
  RegistryState& state = State();
  if (state.openedLast.handle == handle) state.openedLast = {};
  if (state.foundLast.handle == handle) state.foundLast = {};
}

}  // namespace

namespace detail {

void ResetRegistry() {
  ++gResets;
  State() = RegistryState{};
  gValueNames = ValueNames{};
}

std::pair<std::uint64_t, std::uint64_t> DeleteKeyStamped(std::string_view path) {
  State().created = nullptr;
  KeyNode* node = Find(path);
  if (node == nullptr || node->parent == nullptr) return {0, 0};
  KeyNode* parent = node->parent;
  const std::uint64_t before = parent->subkeyStamp;
  RemoveSubkey(*parent, node->name);  // node is gone from here on
  return {before, parent->subkeyStamp};
}

namespace {
std::optional<ValueView> ViewOf(const StoredValue* stored) {
  if (stored == nullptr) return std::nullopt;
  return ValueView{stored->value.type, stored->value.data.begin(), stored->value.data.size()};
}
}  // namespace

bool GetValueViews(std::string_view path, std::initializer_list<std::u16string_view> names,
                   std::optional<ValueView>* out) {
  KeyNode* node = Find(path);
  if (node == nullptr) return false;
  for (std::u16string_view name : names) *out++ = ViewOf(node->FindValue(name));
  return true;
}

bool GetValueViews(const HeldKey& parent, std::string_view name, const std::uint32_t* nameNumbers,
                   std::size_t count, std::optional<ValueView>* out) {
  if (!Holds(parent)) return false;
  static std::u16string buffer;
  KeyNode* node = Walk(static_cast<KeyNode*>(parent.key), Utf16Into(buffer, name));
  if (node == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::size_t> position = node->ValuePosition(nameNumbers[i]);
    out[i] = ViewOf(position ? &node->values[*position] : nullptr);
  }
  return true;
}

// Opens a key for the platform's own use (OpenOwnDriverKey); the handle counts as open.
KeyHandle OpenForDriver(std::u16string_view path) {
  KeyNode* node = Walk(State().root.get(), path);
  return node == nullptr ? nullptr : OpenHandle(node);
}

// ---- Keys the platform holds by their node ----

namespace {
KeyNode* NodeOf(const HeldKey& held) { return static_cast<KeyNode*>(held.key); }

HeldKey Hold(KeyNode* node) {
  ++node->openHandles;  // kept, should someone delete it, as under an open handle
  return HeldKey{node, gResets, gRenames};
}
}  // namespace

HeldKey HoldKey(std::string_view path) {
  KeyNode* node = Find(path);
  return node == nullptr ? HeldKey{} : Hold(node);
}

bool Holds(const HeldKey& held) {
  return held.key != nullptr && held.resets == gResets && held.renames == gRenames &&
         !NodeOf(held)->deleted;
}

void ReleaseKey(HeldKey& held) {
  if (held.key != nullptr && held.resets == gResets) --NodeOf(held)->openHandles;
  held = HeldKey{};
}

std::uint64_t SubkeyStamp(const HeldKey& held) {
  return Holds(held) ? NodeOf(held)->subkeyStamp : 0;
}

std::uint64_t CreateKeyStamped(std::string_view path, HeldKey& made) {
  KeyNode* node = Create(path);
  made = Hold(node);
  return node->parent == nullptr ? 0 : node->parent->subkeyStamp;
}

std::uint64_t CreateSubkeyStamped(const HeldKey& parent, std::string_view name, HeldKey& made) {
  if (!Holds(parent)) return 0;
  KeyNode& node = *NodeOf(parent);
  static std::u16string buffer;
  const std::u16string& part = Utf16Into(buffer, name);
  const std::uint32_t hash = FoldedHash(part);
  const std::optional<std::size_t> position = node.SubkeyPosition(part, hash);
  made = Hold(position ? node.subkeys[*position].node.get() : node.AddSubkey(part, hash));
  return node.subkeyStamp;
}

std::pair<std::uint64_t, std::uint64_t> DeleteKeyStamped(HeldKey& held) {
  if (!Holds(held) || NodeOf(held)->parent == nullptr) return {0, 0};
  KeyNode* node = NodeOf(held);
  ReleaseKey(held);  // first: the key is then not kept for this hold
  State().created = nullptr;
  KeyNode& parent = *node->parent;
  const std::uint64_t before = parent.subkeyStamp;
  // A device stops in the reverse order of its start, as a rule: its key is then the last.
  const std::size_t count = parent.subkeys.size();
  std::optional<std::size_t> position;
  if (count != 0 && parent.subkeys[count - 1].node.get() == node) {
    position = count - 1;
  } else {
    position = parent.SubkeyPosition(node->name, FoldedHash(node->name));
  }
  bool kept = false;
  std::unique_ptr<KeyNode> removed = parent.RemoveSubkeyAt(*position, kept);
  if (kept) State().deletedWhileOpen.push_back(std::move(removed));
  return {before, parent.subkeyStamp};
}

}  // namespace detail

// ---- Control interface --------------------------------------------------------------------------

void CreateKey(std::string_view path) { Create(path); }

bool DeleteKey(std::string_view path) {
  State().created = nullptr;
  KeyNode* node = Find(path);
  if (node == nullptr || node->parent == nullptr) return false;
  return RemoveSubkey(*node->parent, node->name);
}

bool RenameKey(std::string_view path, std::string_view newName) {
  State().created = nullptr;
  ++gRenames;
  KeyNode* node = Find(path);
  if (node == nullptr || node->parent == nullptr) return false;
  std::u16string wide = ToUtf16(newName);
  KeyNode* parent = node->parent;
  if (KeyNode* clash = parent->FindSubkey(wide); clash != nullptr && clash != node) return false;
  const std::optional<std::size_t> position =
      parent->SubkeyPosition(node->name, FoldedHash(node->name));
  parent->RenameSubkey(*position, wide);
  return true;
}

bool KeyExists(std::string_view path) { return Find(path) != nullptr; }

namespace {
ValueNames::Id NameNumber(std::string_view name) {
  ValueNames::Id id = 0;
  if (!gValueNames.Recent(name, id)) {
    static std::u16string buffer;
    const std::u16string& wide = Utf16Into(buffer, name);
    id = gValueNames.Intern(wide, FoldedHash(wide));
    gValueNames.Remember(name, id);
  }
  return id;
}

void StoreOn(KeyNode& node, ValueNames::Id name, std::uint32_t type, ValueBytes data) {
  if (const std::optional<std::size_t> position = node.ValuePosition(name)) {
    node.values[*position].value = StoredData{type, std::move(data)};
    return;
  }
  node.AddValue(name, type, std::move(data));
}

void Store(std::string_view key, std::string_view name, std::uint32_t type, ValueBytes data) {
  KeyNode* node = Create(key);
  StoreOn(*node, NameNumber(name), type, std::move(data));
}
}  // namespace

std::uint32_t ValueNameNumber(std::string_view name) { return NameNumber(name); }

void detail::ReserveHeldValues(const HeldKey& held, std::size_t count) {
  if (!Holds(held)) return;
  ValueList& values = static_cast<KeyNode*>(held.key)->values;
  values.reserve(values.size() + count);
}

void detail::SetHeldValue(const HeldKey& held, std::string_view path, std::uint32_t nameNumber,
                          std::string_view name, std::uint32_t type, const std::uint8_t* data,
                          std::size_t size) {
  if (!Holds(held)) {
    Store(path, name, type, ValueBytes(data, size));
    return;
  }
  StoreOn(*static_cast<KeyNode*>(held.key), nameNumber, type, ValueBytes(data, size));
}

void KeyInHand::Take(std::string_view path) {
  Release();
  detail::HeldKey held;
  detail::CreateKeyStamped(path, held);
  node_ = held.key;
  resets_ = held.resets;
  renames_ = held.renames;
}

void KeyInHand::Release() {
  detail::HeldKey held{node_, resets_, renames_};
  detail::ReleaseKey(held);
  node_ = nullptr;
}

void KeyInHand::Reserve(std::string_view path, std::size_t count) {
  if (!detail::Holds(detail::HeldKey{node_, resets_, renames_})) Take(path);
  detail::ReserveHeldValues(detail::HeldKey{node_, resets_, renames_}, count);
}

void KeyInHand::Set(std::string_view path, std::uint32_t nameNumber, std::uint32_t type,
                    const std::uint8_t* data, std::size_t size, bool inPlace) {
  if (!detail::Holds(detail::HeldKey{node_, resets_, renames_})) Take(path);
  StoreOn(*static_cast<KeyNode*>(node_), nameNumber, type,
          inPlace ? ValueBytes::Borrowed(data, size) : ValueBytes(data, size));
}

void SubkeysInHand::Release() {
  detail::HeldKey held{node_, resets_, renames_};
  detail::ReleaseKey(held);
  node_ = nullptr;
}

std::optional<std::uint64_t> SubkeysInHand::Number(std::string_view subkey, std::string_view name) {
  const StoredValue* stored = nullptr;
  // A path of one component below a key that is a path itself: else the joined path is read as
  // it stands (it may name another key, or be no path at all).
  if (path_.empty() || path_.back() == '\\' || subkey.empty() ||
      subkey.find('\\') != std::string_view::npos) {
    KeyNode* node = Find(path_ + "\\" + std::string(subkey));
    stored = node == nullptr ? nullptr : node->FindValue(Utf16Into(name16_, name));
  } else {
    if (!detail::Holds(detail::HeldKey{node_, resets_, renames_})) {
      Release();
      const detail::HeldKey held = detail::HoldKey(path_);
      node_ = held.key;
      resets_ = held.resets;
      renames_ = held.renames;
    }
    if (node_ == nullptr) return std::nullopt;
    KeyNode* node = static_cast<KeyNode*>(node_)->FindSubkey(Utf16Into(subkey16_, subkey));
    stored = node == nullptr ? nullptr : node->FindValue(Utf16Into(name16_, name));
  }
  if (stored == nullptr || stored->value.data.size() > 4) return std::nullopt;
  const std::uint8_t* bytes = stored->value.data.begin();
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < stored->value.data.size(); ++i) {
    number |= std::uint64_t{bytes[i]} << (8 * i);
  }
  return number;
}

void SetValue(std::string_view key, std::string_view name, std::uint32_t type, Bytes data) {
  Store(key, name, type, ValueBytes(std::move(data)));
}

void SetValue(std::string_view key, std::string_view name, std::uint32_t type,
              const std::uint8_t* data, std::size_t size) {
  Store(key, name, type, ValueBytes(data, size));
}

void SetValueInPlace(std::string_view key, std::string_view name, std::uint32_t type,
                     const std::uint8_t* data, std::size_t size) {
  Store(key, name, type, ValueBytes::Borrowed(data, size));
}

namespace detail {
Bytes NumberData(std::uint32_t number) {
  Bytes data(4);
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return data;
}

void AppendUtf16(Bytes& data, std::u16string_view text) {
  for (char16_t unit : text) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  data.push_back(0);
  data.push_back(0);
}

std::u16string Utf16UpToNul(const Bytes& data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}
}  // namespace detail

void SetNumber(std::string_view key, std::string_view name, std::uint32_t number) {
  SetValue(key, name, kRegTypeNumber, detail::NumberData(number));
}

void SetString(std::string_view key, std::string_view name, std::string_view text) {
  Bytes data;
  detail::AppendUtf16(data, ToUtf16(text));
  SetValue(key, name, kRegTypeString, std::move(data));
}

void SetMultiString(std::string_view key, std::string_view name,
                    const std::vector<std::string>& strings) {
  Bytes data;
  for (const std::string& text : strings) detail::AppendUtf16(data, ToUtf16(text));
  detail::AppendUtf16(data, u"");
  SetValue(key, name, kRegTypeMultiString, std::move(data));
}

bool DeleteValue(std::string_view key, std::string_view name) {
  KeyNode* node = Find(key);
  if (node == nullptr) return false;
  const std::optional<std::size_t> position = node->ValuePosition(ToUtf16(name));
  if (!position) return false;
  node->RemoveValue(*position);
  return true;
}

std::optional<Value> GetValue(std::string_view key, std::string_view name) {
  KeyNode* node = Find(key);
  if (node == nullptr) return std::nullopt;
  StoredValue* stored = node->FindValue(ToUtf16(name));
  if (stored == nullptr) return std::nullopt;
  return Value{stored->value.type, stored->value.data.ToBytes()};
}

std::vector<std::string> SubkeyNames(std::string_view key) {
  std::vector<std::string> names;
  if (KeyNode* node = Find(key)) {
    // Room for all at once: a key of thousands of children otherwise writes its names' pages
    // again at each doubling.
    names.reserve(node->subkeys.size());
    for (const Subkey& child : node->subkeys) names.push_back(ToUtf8(child.node->name));
  }
  return names;
}

std::size_t OpenKeyCount() { return State().open.size(); }

}  // namespace hostos

// ---- Platform operations ------------------------------------------------------------------------

using hostos::detail::CallScope;
using hostos::detail::HandleValue;

namespace {

// A call site's shape with the argument it gives as the call ends, made in one function-local
// static: one guard looked at in every call where two statics had two.
template <std::size_t N>
struct ShapeWithLate {
  hostos::detail::CallShape<N> shape;
  hostos::detail::ArgId late;
};
template <std::size_t N>
ShapeWithLate<N> PlatformShapeWithLate(std::string_view op, const char* const (&names)[N],
                                       const char* late) {
  return {hostos::detail::PlatformCallShape(op, names), hostos::detail::InternArgId(late)};
}

// Copies size bytes of a name or a value, most of them a few bytes: a word or two at a time (the
// last overlapping the one before) in line, rather than a call into the library's copy.
inline void CopyBytes(void* to, const void* from, std::size_t size) {
  auto* const out = static_cast<unsigned char*>(to);
  const auto* const in = static_cast<const unsigned char*>(from);
  if (size > 32) {
    std::memcpy(out, in, size);
  } else if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) std::memcpy(out + i, in + i, 8);
    std::memcpy(out + size - 8, in + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + size - 4, in + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
  }
}

}  // namespace

u32 RegOpenKeyEx(KeyHandle parent, const char16_t* name, u32 options, u32 access, KeyHandle* key) {
  static const auto kCall =
      PlatformShapeWithLate("RegOpenKeyEx", {"parent", "name", "options", "access"}, "key");
  // The name's length counted once, for the log and the walk alike (null logs as "").
  const std::u16string_view path = name == nullptr ? std::u16string_view() : std::u16string_view(name);
  CallScope call(kCall.shape,
                 {HandleValue(parent), path, std::uint64_t{options}, std::uint64_t{access}});
  if (call.Injected()) {
    // Nothing opened, whatever the result given: the caller's handle is null rather than what
    // its variable held before, which a result of 0 would have it use (and every run log anew).
    if (key != nullptr) *key = nullptr;
    return call.ReturnFault<u32>();
  }
  if (key == nullptr) return call.Return<u32>(kErrorInvalidParameter);
  u32 status = kErrorSuccess;
  hostos::KeyNode* from = hostos::Resolve(parent, status);
  if (from == nullptr) return call.Return(status);
  hostos::KeyNode* node = hostos::EnumeratedLastNamed(*from, path);
  if (node == nullptr) {
    switch (hostos::Walk(from, path, node)) {
      case hostos::WalkResult::kNotAPath:
        return call.Return<u32>(kErrorBadPathName);
      case hostos::WalkResult::kAbsent:
        return call.Return<u32>(kErrorFileNotFound);
      case hostos::WalkResult::kFound:
        break;
    }
  }
  *key = hostos::OpenHandle(node);
  call.Arg(kCall.late, std::uint64_t{reinterpret_cast<std::uintptr_t>(*key)});
  return call.Return<u32>(kErrorSuccess);
}

u32 RegQueryValueEx(KeyHandle key, const char16_t* name, u32* reserved, u32* type, u8* data,
                    u32* size) {
  (void)reserved;
  static const auto kCall =
      PlatformShapeWithLate("RegQueryValueEx", {"key", "name", "type", "data", "size"}, "bytes");
  // The name's length counted once, for the log and the lookup alike (null is "").
  const std::u16string_view valueName = name == nullptr ? std::u16string_view() : std::u16string_view(name);
  // "type" and "data": whether the caller gave a place for them (1) or null (0).
  CallScope call(kCall.shape, {HandleValue(key), valueName, std::uint64_t{type != nullptr},
                          std::uint64_t{data != nullptr}, std::uint64_t{size == nullptr ? 0 : *size}});
  if (call.Injected()) return call.ReturnFault<u32>();
  u32 status = kErrorSuccess;
  hostos::KeyNode* node = hostos::Resolve(key, status);
  if (node == nullptr || key == LOCAL_MACHINE_ROOT) {
    return call.Return(node == nullptr ? status : kErrorFileNotFound);
  }
  hostos::StoredValue* stored = node->FindValue(valueName);
  if (stored == nullptr) return call.Return<u32>(kErrorFileNotFound);
  if (data != nullptr && size == nullptr) return call.Return<u32>(kErrorInvalidParameter);
  const auto actual = static_cast<u32>(stored->value.data.size());
  if (data != nullptr && *size < actual) {
    *size = actual;
    return call.Return<u32>(kErrorMoreData);
  }
  if (type != nullptr) *type = stored->value.type;
  if (data != nullptr && actual != 0) {
    CopyBytes(data, stored->value.data.begin(), actual);
  }
  if (size != nullptr) *size = actual;
  call.Arg(kCall.late, std::uint64_t{actual});
  return call.Return<u32>(kErrorSuccess);
}

u32 CloseKey(KeyHandle key) {
  static const auto kShape = hostos::detail::PlatformCallShape("CloseKey", {"key"});
  CallScope call(kShape, {HandleValue(key)});
  hostos::KeyNode* closedNode = nullptr;
  const auto handle = reinterpret_cast<std::uintptr_t>(key);
  const bool closed = hostos::State().open.Erase(handle, &closedNode);
  if (closed) {
    --closedNode->openHandles;
    hostos::ForgetResolved(handle);
  }
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(closed ? kErrorSuccess : kErrorInvalidHandle);
}

u32 EnumSubkey(KeyHandle key, u32 index, char16_t* name, u32* capacity, u32* reserved,
               char16_t* className, u32* classCapacity, void* lastWriteTime) {
  (void)reserved;
  (void)lastWriteTime;
  static const auto kCall =
      PlatformShapeWithLate("EnumSubkey", {"key", "index", "capacity"}, "found");
  CallScope call(kCall.shape, {HandleValue(key), std::uint64_t{index},
                          std::uint64_t{capacity == nullptr ? 0 : *capacity}});
  if (call.Injected()) return call.ReturnFault<u32>();
  u32 status = kErrorSuccess;
  hostos::KeyNode* node = hostos::Resolve(key, status);
  if (node == nullptr) return call.Return(status);
  if (name == nullptr || capacity == nullptr) return call.Return<u32>(kErrorInvalidParameter);
  if (index >= node->subkeys.size()) return call.Return<u32>(kErrorNoMoreItems);
  node->subkeys.Enumerated(index);
  const std::u16string_view found = node->subkeys[index].node->name;
  // Keys have no class: a class buffer takes "", which needs a unit for its NUL. Either output
  // that does not fit fails the call before anything is written.
  const bool classWanted = className != nullptr && classCapacity != nullptr;
  if (found.size() + 1 > *capacity || (classWanted && *classCapacity == 0)) {
    return call.Return<u32>(kErrorMoreData);
  }
  CopyBytes(name, found.data(), found.size() * sizeof(char16_t));
  name[found.size()] = u'\0';
  *capacity = static_cast<u32>(found.size());
  if (classWanted) {
    className[0] = u'\0';
    *classCapacity = 0;
  }
  call.Arg(kCall.late, std::u16string_view(found));
  return call.Return<u32>(kErrorSuccess);
}

u32 QueryKeyInfo(KeyHandle key, char16_t* className, u32* classCapacity, u32* reserved,
                 u32* subkeyCount, u32* longestSubkeyName, u32* longestClass, u32* valueCount,
                 u32* longestValueName, u32* longestValueData, u32* securityDescriptorSize,
                 void* lastWriteTime) {
  (void)reserved;
  (void)lastWriteTime;
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("QueryKeyInfo");
  // Which output places the caller gave, by parameter name in parameter order; the class
  // capacity as given (0 when null).
  const std::pair<const char*, const void*> places[] = {
      {"className", className},
      {"classCapacity", classCapacity},
      {"reserved", reserved},
      {"subkeyCount", subkeyCount},
      {"longestSubkeyName", longestSubkeyName},
      {"longestClass", longestClass},
      {"valueCount", valueCount},
      {"longestValueName", longestValueName},
      {"longestValueData", longestValueData},
      {"securityDescriptorSize", securityDescriptorSize},
      {"lastWriteTime", lastWriteTime}};
  std::string given;
  for (const auto& [place, pointer] : places) {
    if (pointer == nullptr) continue;
    if (!given.empty()) given += ' ';
    given += place;
  }
  CallScope call(kOp,
                 {{"key", HandleValue(key)},
                  {"classCapacity", std::uint64_t{classCapacity == nullptr ? 0 : *classCapacity}},
                  {"places", std::string_view(given)}});
  if (call.Injected()) return call.ReturnFault<u32>();
  u32 status = kErrorSuccess;
  hostos::KeyNode* node = hostos::Resolve(key, status);
  if (node == nullptr) return call.Return(status);
  // The class is "" (see EnumSubkey): a class buffer without room for its NUL does not fit.
  if (className != nullptr && classCapacity != nullptr && *classCapacity == 0) {
    return call.Return<u32>(kErrorMoreData);
  }
  const std::size_t longestName = node->LongestSubkey();
  std::size_t longestValue = 0;
  std::size_t longestData = 0;
  for (const auto& stored : node->values) {
    longestValue = std::max(longestValue, hostos::gValueNames.Length(stored.name));
    longestData = std::max(longestData, stored.value.data.size());
  }
  if (className != nullptr && classCapacity != nullptr) className[0] = u'\0';
  if (classCapacity != nullptr) *classCapacity = 0;
  if (subkeyCount != nullptr) *subkeyCount = static_cast<u32>(node->subkeys.size());
  if (longestSubkeyName != nullptr) *longestSubkeyName = static_cast<u32>(longestName);
  if (longestClass != nullptr) *longestClass = 0;
  if (valueCount != nullptr) *valueCount = static_cast<u32>(node->values.size());
  if (longestValueName != nullptr) *longestValueName = static_cast<u32>(longestValue);
  if (longestValueData != nullptr) *longestValueData = static_cast<u32>(longestData);
  if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
  call.Arg("subkeys", std::uint64_t{node->subkeys.size()});
  call.Arg("longest", std::uint64_t{longestName});
  return call.Return<u32>(kErrorSuccess);
}
