// A value many records hold, kept once and counted: one pointer wide where std::shared_ptr is
// two. An imported file makes a record for each of its lines, and each holds several of these
// (its key's path, its value's name, its file, its include chain). The count is atomic: the
// warnings are worked out on a thread of their own while the records are read elsewhere.
#ifndef VEXAMF_SIM_INPUT_REGFILE_SHARED_REF_H
#define VEXAMF_SIM_INPUT_REGFILE_SHARED_REF_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace regfile {

template <typename T>
class SharedRef {
 public:
  SharedRef() = default;
  SharedRef(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): as a null pointer
  template <typename... Args>
  static SharedRef Make(Args&&... args) {
    SharedRef out;
    out.block_ = new Block{std::forward<Args>(args)...};
    return out;
  }
  SharedRef(const SharedRef& other) noexcept : block_(other.block_) { Hold(); }
  SharedRef(SharedRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedRef& operator=(SharedRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedRef() {
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete block_;
    }
  }

  T* get() const { return block_ == nullptr ? nullptr : &block_->value; }
  T& operator*() const { return block_->value; }
  T* operator->() const { return &block_->value; }
  explicit operator bool() const { return block_ != nullptr; }
  friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.block_ == b.block_; }
  friend bool operator!=(const SharedRef& a, const SharedRef& b) { return a.block_ != b.block_; }
  friend bool operator==(const SharedRef& a, std::nullptr_t) { return a.block_ == nullptr; }
  friend bool operator!=(const SharedRef& a, std::nullptr_t) { return a.block_ != nullptr; }

 private:
  struct Block {
    template <typename... Args>
    explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<std::uint32_t> refs{1};
    T value;
  };
  void Hold() const {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }

  Block* block_ = nullptr;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_SHARED_REF_H
