// Text from an input file made safe to show on a terminal: everything a terminal would act on
// rather than show is written as an escape. Header-only, for the registry file reader's
// diagnostics too.
#ifndef VEXAMF_SIM_TEXT_PRINTABLE_H
#define VEXAMF_SIM_TEXT_PRINTABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/text/byte_words.h"

namespace sim {

// The length of the UTF-8 character at text[at] when it is one a terminal acts on or that
// changes how the text around it reads without showing itself: a C1 control (U+0080-U+009F), a
// mark that reorders text (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) or a
// byte-order mark (U+FEFF); else 0. `code` is then the character.
inline std::size_t HiddenMarkAt(std::string_view text, std::size_t at, unsigned& code) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    code = byte(1);
    return 2;
  }
  if (byte(0) == 0xD8 && byte(1) == 0x9C) {
    code = 0x061C;
    return 2;
  }
  if (byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F ||
                                             (byte(2) >= 0xAA && byte(2) <= 0xAE))) {
    code = 0x2000 + (byte(2) - 0x80);
    return 3;
  }
  if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9) {
    code = 0x2040 + (byte(2) - 0x80);
    return 3;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    code = 0xFEFF;
    return 3;
  }
  return 0;
}

// High bits where a byte is not printable ASCII (below 0x20, DEL, or past ASCII), exactly: with
// its high bit set aside, a byte's seven bits plus one reach the high bit only from 0x7f, and a
// byte with its high bit set minus 0x20 keeps it only from 0x20 up, neither reaching its neighbour.
inline std::uint64_t NotPrintableBytes(std::uint64_t word) {
  const std::uint64_t low = word & ~kByteHighs;
  return (word | (low + kByteOnes) | ~((low | kByteHighs) - kByteOnes * 0x20)) & kByteHighs;
}

// Printable ASCII throughout, as most texts are: Printable shows it as it is. Eight bytes at a
// time, the last eight of a text of eight or more read as a word too (some of them looked at
// already): a report asks it of every line it writes. Sixteen at a time where the machine has the
// instructions for it: a byte read as signed is below 0x20 when it is a control or past ASCII.
inline bool IsPlainAscii(std::string_view text) {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    const char* const data = text.data();
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7f);
    const auto bad = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      return _mm_or_si128(_mm_cmplt_epi8(block, blank), _mm_cmpeq_epi8(block, del));
    };
    __m128i seen = bad(text.size() - 16);
    for (std::size_t i = 0; i + 16 <= text.size(); i += 16) seen = _mm_or_si128(seen, bad(i));
    return _mm_movemask_epi8(seen) == 0;
  }
#endif
  if (text.size() < 8) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  }
  std::uint64_t bad = NotPrintableBytes(WordAt(text.data() + text.size() - 8));
  for (std::size_t i = 0; i + 8 <= text.size(); i += 8) bad |= NotPrintableBytes(WordAt(text.data() + i));
  return bad == 0;
}

// The text on one line as it reads: C0 controls as \r, \n, \t or \xNN, DEL as \x7f, the marks
// of HiddenMarkAt as \uNNNN; quotes and backslashes kept. keepTabs leaves tabs as they are (a
// source line under which a caret is placed).
inline std::string Printable(std::string_view text, bool keepTabs = false) {
  if (IsPlainAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    unsigned code = 0;
    char buffer[16];
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += keepTabs ? "\t" : "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      out += buffer;
    } else if (const std::size_t length = HiddenMarkAt(text, i, code); length != 0) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
      out += buffer;
      i += length - 1;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_PRINTABLE_H
