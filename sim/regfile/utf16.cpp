// UTF-8 -> UTF-16LE bytes, through utf8cpp.
#include "sim/regfile/utf16.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utf8.h>
#include <vector>

namespace regfile {
namespace {

// Output iterator for utf8::utf8to16: stores each UTF-16 unit as two little-endian bytes.
class Utf16LeWriter {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit Utf16LeWriter(std::vector<std::uint8_t>& out) : out_(&out) {}
  Utf16LeWriter& operator*() { return *this; }
  Utf16LeWriter& operator++() { return *this; }
  Utf16LeWriter operator++(int) { return *this; }
  // The low byte goes first: the euro sign, unit 0x20AC, is stored as AC 20.
  Utf16LeWriter& operator=(std::uint16_t unit) {
    out_->push_back(static_cast<std::uint8_t>(unit & 0xFFu));
    out_->push_back(static_cast<std::uint8_t>(unit >> 8));
    return *this;
  }

 private:
  // A pointer, so that copies of the writer stay assignable and append to the same vector.
  std::vector<std::uint8_t>* out_;
};

}  // namespace

bool AppendUtf16Le(std::string_view utf8, std::vector<std::uint8_t>& out) {
  const std::size_t before = out.size();
  // One UTF-8 byte gives at most one unit, hence two bytes each; the last two leave room for a
  // terminator.
  out.reserve(before + 2 * utf8.size() + 2);
  try {
    utf8::utf8to16(utf8.begin(), utf8.end(), Utf16LeWriter(out));
  } catch (const utf8::exception&) {
    // Units written before the bad sequence are cut off, so a false return leaves the caller's
    // bytes as they were.
    out.resize(before);
    return false;
  }
  return true;
}

void AppendUtf16Nul(std::vector<std::uint8_t>& out) {
  out.push_back(0);
  out.push_back(0);
}

// Latin-1 codes equal the first 256 code points, so a zero high byte completes each unit: E9
// becomes E9 00.
std::vector<std::uint8_t> WidenLatin1(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> wide;
  wide.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    wide.push_back(b);
    wide.push_back(0);
  }
  return wide;
}

}  // namespace regfile
