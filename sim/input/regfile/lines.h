// Splits a file's text into physical lines (LF, CRLF or a bare CR) and counts them.
#ifndef VEXAMF_SIM_INPUT_REGFILE_LINES_H
#define VEXAMF_SIM_INPUT_REGFILE_LINES_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace regfile {

class LineReader {
 public:
  explicit LineReader(std::string_view text)
      : text_(text),
        end_(text.size()),
        hasCr_(!text.empty() && std::memchr(text.data(), '\r', text.size()) != nullptr) {}

  // The next line without its line break; false at the end of the text. A final line break
  // does not start another (empty) line.
  bool Next(std::string_view& line) {
    if (pos_ >= end_) return false;
    const char* start = text_.data() + pos_;
    const std::size_t left = end_ - pos_;
    const void* nl = std::memchr(start, '\n', left);
    std::size_t len =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
    std::size_t advance = len + (nl != nullptr ? 1 : 0);
    if (hasCr_) {  // a text with LF alone (most) is not looked through again for each line
      if (len > 0 && start[len - 1] == '\r') --len;
      // A CR before that, or at the end without LF, ends the line by itself.
      if (const void* cr = std::memchr(start, '\r', len); cr != nullptr) {
        len = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
        advance = len + 1;
      } else if (nl == nullptr && len < left) {
        advance = len + 1;
      }
    }
    pos_ += advance;
    line = std::string_view(start, len);
    ++number_;
    return true;
  }

  // 1-based number of the line Next() returned last (0 before the first).
  int Number() const { return number_; }

  // A place to come back to: the lines read after Save() are read again after Restore().
  struct Mark {
    std::size_t pos;
    int number;
  };
  Mark Save() const { return Mark{pos_, number_}; }
  void Restore(const Mark& mark) {
    pos_ = mark.pos;
    number_ = mark.number;
  }

  // The lines end at `end` (the start of a line, or the text's size): the text after it is read
  // only once the end is moved again.
  void EndAt(std::size_t end) { end_ = end; }

 private:
  std::string_view text_;
  std::size_t end_;
  bool hasCr_;  // any CR in the text
  std::size_t pos_ = 0;
  int number_ = 0;
};

// The line breaks in `text` as LineReader finds them: each LF, CRLF and bare CR once. A text that
// ends with a line break holds as many lines.
std::size_t CountLineBreaks(std::string_view text);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_LINES_H
