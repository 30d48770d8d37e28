// What a JSON document is written into as it is made: a chunk of memory, handed to the stream
// whenever it is full, with room for small pieces to be written in place (the names, separators
// and indentation a report has tens of for each child).
#ifndef VEXAMF_SIM_REPORT_CHUNKED_OUTPUT_H
#define VEXAMF_SIM_REPORT_CHUNKED_OUTPUT_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

namespace sim {

// Holds what is written until a chunk is full, then writes the chunk to the stream.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(std::ostream& out) : out_(out), buffer_(new char[kChunk]) {}
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;
  ~ChunkedOutput() { Flush(); }

  void Put(char c) {
    if (used_ == kChunk) Flush();
    buffer_[used_++] = c;
  }
  void Put(const char* text, std::size_t length) {
    if (length > kChunk - used_) {
      Flush();
      if (length > kChunk) {
        out_.write(text, static_cast<std::streamsize>(length));
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, text, length);
    used_ += length;
  }
  void Put(std::string_view text) { Put(text.data(), text.size()); }
  void Blanks(std::size_t count) {
    while (count > 0) {
      if (used_ == kChunk) Flush();
      const std::size_t now = std::min(count, kChunk - used_);
      std::memset(buffer_.get() + used_, ' ', now);
      used_ += now;
      count -= now;
    }
  }
  void Flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }
  // Room for `length` bytes (at most a chunk) to be written in place, then Wrote(length): the
  // small pieces a document is made of are copied without a call each.
  char* Room(std::size_t length) {
    if (length > kChunk - used_) Flush();
    return buffer_.get() + used_;
  }
  void Wrote(std::size_t length) { used_ += length; }
  static constexpr std::size_t kChunk = std::size_t{64} << 10;

 private:
  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Indentation of up to kBlankRun blanks is copied as a run of that many, of which the line keeps
// what it needs: a copy of a length known where it is made, without a call.
inline constexpr std::size_t kBlankRun = 32;
inline constexpr char kBlanks[kBlankRun + 1] = "                                ";
static_assert(sizeof kBlanks == kBlankRun + 1);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_CHUNKED_OUTPUT_H
