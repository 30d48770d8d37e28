// Encodings: UTF-8 (optional byte-order mark) and UTF-16LE (byte-order mark FF FE).
#include "sim/input/regfile/decode.h"

#include <utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "sim/input/regfile/failure.h"
#include "sim/text/byte_words.h"

namespace regfile {
namespace {

// 0x80 to 0x9F in Windows-1252; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 1-based line number of byte `pos` in `text`.
int LineAt(std::string_view text, std::size_t pos) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

// The Windows-1252 bytes as UTF-8.
std::string FromWindows1252(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) AppendWindows1252(static_cast<unsigned char>(c), text);
  return text;
}

// The first NUL or byte of invalid UTF-8 in `text`, if any. One pass: ASCII a word at a time;
// each run of non-ASCII bytes through utf8cpp (a run holds whole sequences, since no UTF-8
// sequence contains an ASCII byte).
struct TextScan {
  enum class Problem { None, Nul, BadUtf8 } problem = Problem::None;
  std::size_t at = 0;
};

TextScan ScanText(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  // High bits where a byte of a word is NUL or past ASCII.
  const auto unusual = [](std::uint64_t word) {
    return sim::PastAsciiBytes(word) | sim::ZeroBytes(word);
  };
  while (p < end) {
    // Plain ASCII four words a step; a block with anything else in it is looked at as below.
    if (end - p >= 32) {
      if ((unusual(sim::WordAt(p)) | unusual(sim::WordAt(p + 8)) | unusual(sim::WordAt(p + 16)) |
           unusual(sim::WordAt(p + 24))) == 0) {
        p += 32;
        continue;
      }
    }
    if (end - p >= 8) {
      if (unusual(sim::WordAt(p)) == 0) {
        p += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0) return {TextScan::Problem::Nul, static_cast<std::size_t>(p - begin)};
    if (c < 0x80) {
      ++p;
      continue;
    }
    const char* run = p;
    while (run < end && static_cast<unsigned char>(*run) >= 0x80) ++run;
    const char* bad = utf8::find_invalid(p, run);
    if (bad != run) return {TextScan::Problem::BadUtf8, static_cast<std::size_t>(bad - begin)};
    p = run;
  }
  return {};
}

void CheckUtf8(std::string_view text, const std::string& file) {
  const TextScan scan = ScanText(text);
  if (scan.problem == TextScan::Problem::Nul) {
    Fail(file, LineAt(text, scan.at), "NUL character in text");
  }
  if (scan.problem == TextScan::Problem::BadUtf8) {
    Fail(file, LineAt(text, scan.at),
         "invalid UTF-8: expected UTF-8 text or UTF-16LE with byte-order mark");
  }
}

// Text in UTF-16LE without its byte-order mark, as some editors save it: of the first
// characters, nearly every one is a byte and a NUL.
bool LooksLikeUtf16Le(std::string_view bytes) {
  const std::size_t pairs = std::min<std::size_t>(bytes.size() / 2, 256);
  if (pairs < 2) return false;
  std::size_t narrow = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    if (bytes[2 * i] != '\0' && bytes[2 * i + 1] == '\0') ++narrow;
  }
  return narrow * 10 >= pairs * 9;
}

std::string FromUtf16Le(std::string_view bytes, const std::string& file) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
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

char16_t Windows1252Unit(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

void AppendWindows1252(unsigned char byte, std::string& out) {
  if (byte < 0x80) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  utf8::append(static_cast<char32_t>(Windows1252Unit(byte)), std::back_inserter(out));
}

Encoding EncodingOf(const Options& options, const std::string& file) {
  if (options.fileEncodings.empty()) return options.encoding;
  const std::filesystem::path path(file);
  for (const std::string& name :
       {file, path.lexically_normal().string(), path.filename().string()}) {
    const auto found = options.fileEncodings.find(name);
    if (found != options.fileEncodings.end()) return found->second;
  }
  return options.encoding;
}

DecodedText DecodeText(std::string_view bytes, const std::string& file, Encoding encoding) {
  DecodedText decoded;
  const bool utf16Mark = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  const bool utf8Mark = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (encoding == Encoding::Utf16Le || (encoding == Encoding::Auto && utf16Mark)) {
    decoded.converted = FromUtf16Le(bytes.substr(utf16Mark ? 2 : 0), file);
    decoded.isConverted = true;
    decoded.wide = true;
  } else if (encoding == Encoding::Auto && bytes.size() >= 2 && bytes[0] == '\xFE' &&
             bytes[1] == '\xFF') {
    Fail(file, 1, "UTF-16 big-endian text: expected UTF-8 or UTF-16LE with byte-order mark");
  } else if (encoding == Encoding::Auto && !utf8Mark) {
    // One scan decides: UTF-8 if it is valid UTF-8, else Windows-1252.
    const TextScan scan = ScanText(bytes);
    if (scan.problem == TextScan::Problem::BadUtf8) {
      decoded.converted = FromWindows1252(bytes);
      decoded.isConverted = true;
      decoded.ansiFallback = true;
    } else {
      decoded.original = bytes;
      if (scan.problem == TextScan::Problem::None) return decoded;
      if (LooksLikeUtf16Le(bytes)) {
        Fail(Location{file, 1},
             "a NUL after every character: UTF-16LE text without a byte-order mark",
             "read it with --encoding utf-16le, or --encoding " + file +
                 "=utf-16le for this file alone");
      }
    }
  } else if (encoding == Encoding::Windows1252) {
    decoded.converted = FromWindows1252(bytes);
    decoded.isConverted = true;
  } else {
    decoded.original = utf8Mark ? bytes.substr(3) : bytes;
  }
  CheckUtf8(decoded.Text(), file);
  return decoded;
}

}  // namespace regfile
