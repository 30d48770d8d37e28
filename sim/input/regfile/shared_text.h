// A text that many records hold, kept once and counted: the path of a key that a file sets many
// values on, the name of the file every place in it cites, a value name that key after key
// repeats. Read as a std::string_view.
#ifndef VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
#define VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>


namespace regfile {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string_view text)  // NOLINT(google-explicit-constructor): a text is a text
      : block_(Block::Make(text)) {}
  SharedText(const std::string& text)  // NOLINT(google-explicit-constructor)
      : SharedText(std::string_view(text)) {}
  SharedText(const char* text)  // NOLINT(google-explicit-constructor)
      : SharedText(std::string_view(text)) {}
  SharedText(const SharedText& other) noexcept : block_(other.block_) { Hold(block_, 1); }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText() {
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Block::Free(block_);
    }
  }

  // How many hold the text now, holds a stock took ahead included (0 for the empty text made
  // by default); exact only while no other thread changes it.
  std::uint32_t Holders() const {
    return block_ == nullptr ? 0 : block_->refs.load(std::memory_order_relaxed);
  }
  // The same held text, not merely the same letters.
  bool Shares(const SharedText& other) const { return block_ == other.block_; }

  // Never a null pointer, so that a reader may know the text by its address.
  std::string_view view() const {
    return block_ == nullptr ? std::string_view("", 0)
                             : std::string_view(block_->Text(), block_->size);
  }
  std::string str() const { return std::string(view()); }  // a copy
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  bool empty() const { return size() == 0; }
  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  const char* c_str() const { return view().data(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator!=(const SharedText& a, std::string_view b) { return a.view() != b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator!=(const SharedText& a, const std::string& b) { return a.view() != b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend bool operator!=(const SharedText& a, const char* b) { return a.view() != b; }
  friend bool operator==(const std::string& a, const SharedText& b) { return b.view() == a; }
  friend bool operator!=(const std::string& a, const SharedText& b) { return b.view() != a; }
  friend bool operator==(const char* a, const SharedText& b) { return b.view() == a; }
  friend bool operator!=(const char* a, const SharedText& b) { return b.view() != a; }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    return out.append(a.view()).append(b);
  }
  friend std::string operator+(std::string_view a, const SharedText& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    return out.append(a).append(b.view());
  }
  friend std::string operator+(const SharedText& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const SharedText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedText& a, const char* b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const char* a, const SharedText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedText& a, char b) { return a + std::string_view(&b, 1); }
  friend std::string operator+(char a, const SharedText& b) { return std::string_view(&a, 1) + b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.view();
  }

 private:
  // The count with the letters after it, in one block: an import holds a path for each key it
  // reads. The count is atomic: the warnings are worked out on a thread of their own while the
  // records are read elsewhere.
  struct Block {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;  // the letters and a '\0' follow the block

    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }

    static Block* Make(std::string_view text) {
      // A text past 4 GiB cannot come from a file this reads; its size is held in 32 bits.
      void* memory = ::operator new(sizeof(Block) + text.size() + 1);
      Block* block = new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
      char* letters = reinterpret_cast<char*>(block + 1);
      if (!text.empty()) std::memcpy(letters, text.data(), text.size());
      letters[text.size()] = '\0';
      return block;
    }
    static void Free(Block* block) {
      block->~Block();
      ::operator delete(block);
    }
  };
  static void Hold(Block* block, std::uint32_t count) {
    if (block != nullptr) block->refs.fetch_add(count, std::memory_order_relaxed);
  }

  friend class SharedTextStock;
  Block* block_ = nullptr;
};

// One text handed to many records (a key's path to each of its values' ops, a file's name to
// each place in it): the count is raised for many copies at once, since each count is a locked
// add, and what was not handed out is given back when the stock moves on or goes.
class SharedTextStock {
 public:
  SharedTextStock() = default;
  explicit SharedTextStock(SharedText text) : text_(std::move(text)) {}
  SharedTextStock(SharedTextStock&& other) noexcept
      : text_(std::move(other.text_)), ahead_(std::exchange(other.ahead_, 0)) {}
  SharedTextStock(const SharedTextStock&) = delete;
  SharedTextStock& operator=(const SharedTextStock&) = delete;
  SharedTextStock& operator=(SharedTextStock&&) = delete;
  ~SharedTextStock() { GiveBack(); }

  const SharedText& text() const { return text_; }
  void Reset(SharedText text) {
    GiveBack();
    text_ = std::move(text);
  }
  // A copy of the text, as a SharedText copy is.
  SharedText Take() {
    if (ahead_ == 0) {
      ahead_ = kStep;
      SharedText::Hold(text_.block_, kStep);
    }
    --ahead_;
    SharedText copy;  // takes one of the holds counted ahead
    copy.block_ = text_.block_;
    return copy;
  }

 private:
  static constexpr std::uint32_t kStep = 64;
  void GiveBack() {
    // The stock holds the text too, so the count never ends here.
    if (ahead_ != 0 && text_.block_ != nullptr) {
      text_.block_->refs.fetch_sub(ahead_, std::memory_order_release);
    }
    ahead_ = 0;
  }

  SharedText text_;
  std::uint32_t ahead_ = 0;  // holds counted and not yet handed out
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
