// DebugPrint over the kernel's debug output, NKDbgPrintfW.
//
// A variable argument list cannot be handed on as it is, and the device's library documents no
// form of the call that takes one. So the arguments are taken out here, one per conversion of the
// format, each widened to a pointer-sized word, and passed on in a fixed number of words: a
// variadic callee reads an int from the low half of such a word on 64-bit targets, and reads it
// whole on 32-bit ones, where the word is an int. Surplus words are never read.
#include <stdarg.h>

#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

namespace {

// More than any message of the driver has ("%s" and "%d" at most).
constexpr int kMaxArguments = 8;

bool IsFlagOrWidth(char16_t c) {
  return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0' ||
         (c >= u'1' && c <= u'9') || c == u'.' || c == u'l' || c == u'h';
}

// Takes the arguments that format's conversions name; stops at the first one it does not know,
// whose text (and everything behind it) the debug output then shows with the words so far.
int TakeArguments(const char16_t* format, va_list args, uintptr_t (&words)[kMaxArguments]) {
  int taken = 0;
  for (const char16_t* p = format; *p != u'\0' && taken < kMaxArguments; ++p) {
    if (*p != u'%') continue;
    ++p;
    while (IsFlagOrWidth(*p)) ++p;
    switch (*p) {
      case u'%':
        break;
      case u's':
        words[taken++] = reinterpret_cast<uintptr_t>(va_arg(args, const char16_t*));
        break;
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'c':
        words[taken++] = static_cast<uintptr_t>(static_cast<unsigned int>(va_arg(args, int)));
        break;
      default:
        return taken;
    }
    if (*p == u'\0') break;
  }
  return taken;
}

}  // namespace

void DebugPrint(const char16_t* format, ...) {
  uintptr_t words[kMaxArguments] = {0, 0, 0, 0, 0, 0, 0, 0};
  va_list args;
  va_start(args, format);
  TakeArguments(format, args, words);
  va_end(args);
  NKDbgPrintfW(wince::Wide(format), words[0], words[1], words[2], words[3], words[4], words[5],
               words[6], words[7]);
}
