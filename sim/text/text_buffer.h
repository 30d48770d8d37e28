// Text made a piece at a time, as a report's lines are: like a std::string that is only appended
// to, but with its appends inline (a report of many children appends tens of pieces a line) and a
// resize that leaves the bytes it adds for the caller to write rather than filling them first.
#ifndef VEXAMF_SIM_TEXT_TEXT_BUFFER_H
#define VEXAMF_SIM_TEXT_TEXT_BUFFER_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace sim {

class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::string_view View(std::size_t from = 0) const {
    return std::string_view(data_.get() + from, size_ - from);
  }

  // Grown, the bytes added not yet written (the caller writes them), or cut back.
  void resize(std::size_t size) {
    if (size > capacity_) Grow(size);
    size_ = size;
  }
  void clear() { size_ = 0; }

  // Inline at each of a report's many appends, where a literal's size is known and the copy below
  // folds to its one case.
  [[gnu::always_inline]] TextBuffer& operator+=(std::string_view text) {
    if (text.size() > capacity_ - size_) Grow(size_ + text.size());
    Copy(data_.get() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  TextBuffer& operator+=(char c) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = c;
    return *this;
  }
  // Written as runs of kBlankRun, of which `count` are kept: copies of a length known here.
  void Blanks(std::size_t count) {
    if (count + kBlankRun > capacity_ - size_) Grow(size_ + count + kBlankRun);
    for (std::size_t done = 0; done < count; done += kBlankRun) {
      std::memcpy(data_.get() + size_ + done, kBlanks, kBlankRun);
    }
    size_ += count;
  }
  // In decimal, as std::to_string writes it.
  template <typename Integer>
  void Number(Integer number) {
    char digits[24];
    *this += std::string_view(digits, static_cast<std::size_t>(
                                          std::to_chars(digits, digits + sizeof digits, number).ptr -
                                          digits));
  }
  // "0x1001": lowercase hex without leading zeros, as handles are shown.
  void Hex(std::uint64_t number) {
    char digits[24] = {'0', 'x'};
    *this += std::string_view(
        digits,
        static_cast<std::size_t>(std::to_chars(digits + 2, digits + sizeof digits, number, 16).ptr -
                                 digits));
  }

  std::string Take() {
    std::string out(View());
    size_ = 0;
    return out;
  }

 private:
  static constexpr std::size_t kBlankRun = 32;
  static constexpr char kBlanks[kBlankRun + 1] = "                                ";

  // A piece of a line copied without a call of the library's for the short ones most pieces are:
  // two overlapping copies of eight, four or two bytes, or the byte itself.
  static void Copy(char* to, const char* from, std::size_t count) {
    if (count > 16) {
      std::memcpy(to, from, count);
    } else if (count >= 8) {
      CopyHeadAndTail<std::uint64_t>(to, from, count);
    } else if (count >= 4) {
      CopyHeadAndTail<std::uint32_t>(to, from, count);
    } else if (count >= 2) {
      CopyHeadAndTail<std::uint16_t>(to, from, count);
    } else if (count == 1) {
      *to = *from;
    }
  }
  // count bytes, sizeof(Word) <= count <= 2 * sizeof(Word), as a word from each end.
  template <typename Word>
  static void CopyHeadAndTail(char* to, const char* from, std::size_t count) {
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
  }

  // Out of the appends' line: rarely taken.
  [[gnu::noinline]] void Grow(std::size_t least) {
    std::size_t capacity = capacity_ < 256 ? 256 : 2 * capacity_;
    if (capacity < least) capacity = least;
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_TEXT_BUFFER_H
