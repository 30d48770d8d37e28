// Encodings: UTF-8 (optional byte-order mark) and UTF-16LE (byte-order mark FF FE).
#include "sim/regfile/decode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utf8.h>

#include "sim/regfile/failure.h"

namespace regfile {
namespace {

// 1-based line number of byte `pos` in `text`.
int LineAt(std::string_view text, std::size_t pos) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

void CheckUtf8(std::string_view text, const std::string& file) {
  // Most files are ASCII: skip that part before the (slower) sequence check.
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80) ++first;
  const auto bad = utf8::find_invalid(text.begin() + static_cast<std::ptrdiff_t>(first), text.end());
  if (bad != text.end()) {
    Fail(file, LineAt(text, static_cast<std::size_t>(bad - text.begin())),
         "invalid UTF-8: expected UTF-8 text or UTF-16LE with byte-order mark");
  }
  // A NUL byte is valid UTF-8, so the sequence check lets it through. This scan also catches
  // UTF-16LE text without a byte-order mark: "A" arrives there as the bytes 41 00.
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul != nullptr) {
    Fail(file, LineAt(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())),
         "NUL character in text");
  }
}

std::string FromUtf16Le(std::string_view bytes, const std::string& file) {
  // The halved size rounds down, so a trailing odd byte is left out here. It is reported only
  // after conversion, which means an unpaired surrogate earlier in the file is the error shown.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Low byte first: 41 00 becomes 0x0041. The casts to unsigned char keep bytes from 0x80 up
    // from being sign-extended into the other half.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  std::string text;
  text.reserve(units.size());
  try {
    utf8::utf16to8(units.begin(), units.end(), std::back_inserter(text));
  } catch (const utf8::exception&) {
    // `text` holds what was converted before the bad unit.
    Fail(file, LineAt(text, text.size()), "invalid UTF-16: unpaired surrogate");
  }
  if (bytes.size() % 2 != 0) {
    Fail(file, LineAt(text, text.size()), "UTF-16 text ends in the middle of a character");
  }
  return text;
}

}  // namespace

std::string DecodeText(std::string_view bytes, const std::string& file) {
  std::string text;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    text = FromUtf16Le(bytes.substr(2), file);
  } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
    Fail(file, 1, "UTF-16 big-endian text: expected UTF-8 or UTF-16LE with byte-order mark");
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    text.assign(bytes.substr(3));
  } else {
    text.assign(bytes);
  }
  // Converted text is checked too, since a zero UTF-16 unit converts without error to a NUL.
  CheckUtf8(text, file);
  return text;
}

}  // namespace regfile
