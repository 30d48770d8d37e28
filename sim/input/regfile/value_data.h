// A value's bytes as an op holds them: one pointer, to the bytes and their count kept together in
// a block that many values share. A large file sets a value on each of its lines; a vector of its
// own for each cost three words and an allocation, where most values are a few bytes.
#ifndef VEXAMF_SIM_INPUT_REGFILE_VALUE_DATA_H
#define VEXAMF_SIM_INPUT_REGFILE_VALUE_DATA_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace regfile {

class ValueData {
 public:
  ValueData() = default;
  // A copy of `bytes` in a block of its own (ops made by hand; a parse stores them with ValueStore).
  ValueData(const std::vector<std::uint8_t>& bytes)  // NOLINT(google-explicit-constructor)
      : ValueData(bytes.data(), bytes.size()) {}
  ValueData(std::initializer_list<std::uint8_t> bytes)
      : ValueData(bytes.begin(), bytes.size()) {}
  ValueData(const std::uint8_t* bytes, std::size_t size);
  ValueData(const ValueData& other) noexcept : record_(other.record_) {
    if (record_ != nullptr) Hold();
  }
  ValueData(ValueData&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  ValueData& operator=(ValueData other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~ValueData() {
    if (record_ != nullptr) Release();
  }

  std::size_t size() const {
    std::uint32_t n = 0;
    if (record_ != nullptr) std::memcpy(&n, record_, sizeof n);
    return n;
  }
  bool empty() const { return size() == 0; }
  // Null when empty; else 4-byte aligned.
  const std::uint8_t* data() const { return record_ == nullptr ? nullptr : record_ + kCount; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }
  std::vector<std::uint8_t> ToVector() const { return std::vector<std::uint8_t>(begin(), end()); }

  friend bool operator==(const ValueData& a, const ValueData& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }
  friend bool operator!=(const ValueData& a, const ValueData& b) { return !(a == b); }
  friend bool operator==(const ValueData& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
  }
  friend bool operator!=(const ValueData& a, const std::vector<std::uint8_t>& b) {
    return !(a == b);
  }

 private:
  friend class ValueStore;
  static constexpr std::size_t kCount = 4;  // the bytes' count before them, as 32 bits
  explicit ValueData(const std::uint8_t* record, int /*adopted*/) : record_(record) {}
  void Hold() const;  // record_ is not null
  void Release();     // record_ is not null

  const std::uint8_t* record_ = nullptr;  // the count, then the bytes; null: no bytes
};

// Where a parse keeps its values' bytes: blocks filled one after another, each freed when the
// last value in it goes. Values stored stay where they are: the registry built from the ops may
// borrow them in place. One thread stores; any may hold, copy and drop the values.
class ValueStore {
 public:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;  // each block's size and alignment
  static constexpr std::size_t kAlign = 4;  // of each record: its count, and UTF-16 text after it

  ValueStore() = default;
  ValueStore(const ValueStore&) = delete;
  ValueStore& operator=(const ValueStore&) = delete;
  ~ValueStore();

  ValueData Store(const std::uint8_t* bytes, std::size_t size) {
    // Most values: a few bytes, in room the block has, on a hold taken ahead.
    const std::size_t need = (ValueData::kCount + size + kAlign - 1) & ~(kAlign - 1);
    if (size == 0 || ahead_ == 0 || used_ + need > kBlock) return StoreElsewhere(bytes, size);
    --ahead_;
    std::uint8_t* const record = block_ + used_;
    const auto count = static_cast<std::uint32_t>(size);
    std::memcpy(record, &count, sizeof count);
    std::memcpy(record + ValueData::kCount, bytes, size);
    used_ += need;
    return ValueData(record, 0);
  }
  ValueData Store(const std::vector<std::uint8_t>& bytes) {
    return Store(bytes.data(), bytes.size());
  }

 private:
  static_assert(ValueData::kCount == sizeof(std::uint32_t));
  // The rest: no value, a new block, holds to take, or a block of the value's own.
  ValueData StoreElsewhere(const std::uint8_t* bytes, std::size_t size);
  void LetGo();

  std::uint8_t* block_ = nullptr;  // the block being filled, held by the store itself too
  std::size_t used_ = 0;
  std::uint32_t ahead_ = 0;  // holds on block_ counted and not yet handed to a value
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_VALUE_DATA_H
