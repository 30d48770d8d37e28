// A text that many records hold, kept once: the path of a key that a file sets many values on,
// the name of the file every place in it cites. Read as a std::string.
#ifndef VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
#define VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace regfile {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT(google-explicit-constructor): a text is a text
      : text_(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& str() const { return text_ != nullptr ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }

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

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_SHARED_TEXT_H
