// A text that many records hold, kept once: the path of a key that a file sets many values on,
// the name of the file every place in it cites, a value name that key after key repeats. Read
// as a std::string.
#ifndef VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
#define VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "sim/input/regfile/shared_ref.h"

namespace regfile {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT(google-explicit-constructor): a text is a text
      : text_(SharedRef<const std::string>::Make(std::move(text))) {}
  SharedText(const char* text)  // NOLINT(google-explicit-constructor)
      : SharedText(std::string(text)) {}
  SharedText(std::string_view text)  // NOLINT(google-explicit-constructor)
      : SharedText(std::string(text)) {}

  std::uint32_t Holders() const { return text_.Holders(); }  // see SharedRef::Holders
  // The same held text, not merely the same letters.
  bool Shares(const SharedText& other) const { return text_ == other.text_; }

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  const char* c_str() const { return str().c_str(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator!=(const SharedText& a, std::string_view b) { return a.str() != b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator!=(const SharedText& a, const std::string& b) { return a.str() != b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend bool operator!=(const SharedText& a, const char* b) { return a.str() != b; }
  friend bool operator==(const std::string& a, const SharedText& b) { return a == b.str(); }
  friend bool operator!=(const std::string& a, const SharedText& b) { return a != b.str(); }
  friend bool operator==(const char* a, const SharedText& b) { return b.str() == a; }
  friend bool operator!=(const char* a, const SharedText& b) { return b.str() != a; }
  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, char b) { return a.str() + b; }
  friend std::string operator+(char a, const SharedText& b) { return a + b.str(); }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  friend class SharedTextStock;
  explicit SharedText(SharedRef<const std::string> text) : text_(std::move(text)) {}
  SharedRef<const std::string> text_;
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
      text_.text_.HoldAhead(kStep);
    }
    --ahead_;
    return SharedText(text_.text_.Adopt());
  }

 private:
  static constexpr std::uint32_t kStep = 64;
  void GiveBack() {
    if (ahead_ != 0) text_.text_.GiveBack(ahead_);
    ahead_ = 0;
  }

  SharedText text_;
  std::uint32_t ahead_ = 0;  // holds counted and not yet handed out
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
