// Clock, last error, debug output, thread notifications, the UTF-16 string operations and text
// conversion.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <utf8.h>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {

struct MiscState {
  bool realTime = false;
  std::uint64_t virtualMs = 0;
  u32 lastError = 0;
  std::vector<std::string> debugOutput;
};

MiscState& State() {
  static MiscState state;
  return state;
}

// Lone surrogates become U+FFFD so that the text can always be shown.
std::u16string WellFormed(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out.push_back(unit);
      out.push_back(text[++i]);
    } else if (high || low) {
      out.push_back(u'\xFFFD');
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

constexpr int kMaxWidth = 4096;

// The printf subset the driver uses: %d, %u, %x with width and zero padding, %s over UTF-16, %%.
std::string Format(const char16_t* format, std::va_list args) {
  std::u16string out;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const char16_t* start = p++;
    bool zero = false;
    int width = 0;
    if (*p == u'0') {
      zero = true;
      ++p;
    }
    // Widths are the driver's own literals; a longer run of digits stops growing the width
    // instead of overflowing it.
    while (*p >= u'0' && *p <= u'9') width = std::min(width * 10 + (*p++ - u'0'), kMaxWidth);
    const char* conversion = nullptr;
    switch (*p) {
      case u'd': conversion = zero ? "%0*d" : "%*d"; break;
      case u'u': conversion = zero ? "%0*u" : "%*u"; break;
      case u'x': conversion = zero ? "%0*x" : "%*x"; break;
      case u'X': conversion = zero ? "%0*X" : "%*X"; break;
      case u's': {
        const auto* text = va_arg(args, const char16_t*);
        out += text == nullptr ? u"(null)" : text;
        continue;
      }
      case u'%': out.push_back(u'%'); continue;
      default:  // not a conversion the driver uses: shown as written
        out.append(start, static_cast<std::size_t>(p - start) + (*p == u'\0' ? 0 : 1));
        if (*p == u'\0') --p;
        continue;
    }
    // Sized by a first pass, so that no width is cut short.
    const auto append = [&](auto number) {
      const int length = std::snprintf(nullptr, 0, conversion, width, number);
      std::string digits(static_cast<std::size_t>(length), '\0');
      std::snprintf(digits.data(), digits.size() + 1, conversion, width, number);
      out.append(digits.begin(), digits.end());
    };
    if (*p == u'd') {
      append(va_arg(args, int));
    } else {
      append(va_arg(args, unsigned));
    }
  }
  return ToUtf8(out);
}

}  // namespace

void Violation(const std::string& what) {
  std::fprintf(stderr, "emulated OS: contract broken: %s\n", what.c_str());
  std::abort();
}

void SetRealTime(bool real) { State().realTime = real; }
std::uint64_t VirtualMs() { return State().virtualMs; }
void SetLastError(std::uint32_t code) { State().lastError = code; }
const std::vector<std::string>& DebugOutput() { return State().debugOutput; }

std::string ToUtf8(const char16_t* text) {
  return text == nullptr ? std::string() : ToUtf8(std::u16string_view(text));
}

std::string ToUtf8(std::u16string_view text) {
  // Registry names and paths are nearly always ASCII, a unit a byte: narrowed in one pass, the
  // units seen or-ed together, and converted afresh only when one was beyond ASCII.
  std::string out(text.size(), '\0');
  if (detail::NarrowAscii(text, reinterpret_cast<std::uint8_t*>(out.data()))) return out;
  std::u16string clean = WellFormed(text);
  out.clear();
  out.reserve(clean.size());
  utf8::unchecked::utf16to8(clean.begin(), clean.end(), std::back_inserter(out));
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  // As ToUtf8: ASCII widened in one pass.
  std::u16string out;
  if (detail::WidenAscii(text, out)) return out;
  out.clear();
  std::string clean;
  clean.reserve(text.size());
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(clean));
  out.reserve(clean.size());
  utf8::unchecked::utf8to16(clean.begin(), clean.end(), std::back_inserter(out));
  return out;
}

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
  return out;
}

namespace detail {
void ResetMisc() { State() = MiscState{}; }

void SetLastErrorQuietly(u32 code) { State().lastError = code; }
}  // namespace detail

}  // namespace hostos

using hostos::detail::CallScope;

u32 Utf16Length(const char16_t* text) {
  u32 length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

char16_t* Utf16Copy(char16_t* destination, const char16_t* source) {
  char16_t* out = destination;
  while ((*out++ = *source++) != u'\0') {
  }
  return destination;
}

u32 WaitMs(u32 milliseconds) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("WaitMs");
  CallScope call(kOp, {{"ms", std::uint64_t{milliseconds}}});
  hostos::State().virtualMs += milliseconds;
  if (hostos::State().realTime) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(0);
}

u32 LastErrorCode(void) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("LastErrorCode");
  CallScope call(kOp, {});
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return(hostos::State().lastError);
}

void DebugPrint(const char16_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = format == nullptr ? std::string() : hostos::Format(format, args);
  va_end(args);
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("DebugPrint");
  CallScope call(kOp, {{"format", format}, {"text", std::string_view(text)}});
  hostos::State().debugOutput.push_back(std::move(text));
  call.Return<u32>(0);
}

u32 DropThreadNotifications(ModuleHandle ownModule) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("DropThreadNotifications");
  CallScope call(kOp, {{"module", hostos::detail::HandleValue(ownModule)}});
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(1);
}
