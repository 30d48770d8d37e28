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
const int kMaxArguments = 8;

bool IsFlagOrWidth(Utf16Char c) {
  return c == UTF16('-') || c == UTF16('+') || c == UTF16(' ') || c == UTF16('#') ||
         c == UTF16('0') || (c >= UTF16('1') && c <= UTF16('9')) || c == UTF16('.') ||
         c == UTF16('l') || c == UTF16('h');
}

// Takes the arguments that format's conversions name; stops at the first one it does not know,
// whose text (and everything behind it) the debug output then shows with the words so far.
int TakeArguments(const Utf16Char* format, va_list args, uptr (&words)[kMaxArguments]) {
  int taken = 0;
  for (const Utf16Char* p = format; *p != UTF16('\0') && taken < kMaxArguments; ++p) {
    if (*p != UTF16('%')) continue;
    ++p;
    while (IsFlagOrWidth(*p)) ++p;
    switch (*p) {
      case UTF16('%'):
        break;
      case UTF16('s'):
        words[taken++] = reinterpret_cast<uptr>(va_arg(args, const Utf16Char*));
        break;
      case UTF16('d'):
      case UTF16('i'):
      case UTF16('u'):
      case UTF16('x'):
      case UTF16('X'):
      case UTF16('c'):
        words[taken++] = static_cast<uptr>(static_cast<unsigned int>(va_arg(args, int)));
        break;
      default:
        return taken;
    }
    if (*p == UTF16('\0')) break;
  }
  return taken;
}

}  // namespace

void DebugPrint(const Utf16Char* format, ...) {
  uptr words[kMaxArguments] = {0, 0, 0, 0, 0, 0, 0, 0};
  va_list args;
  va_start(args, format);
  TakeArguments(format, args, words);
  va_end(args);
  NKDbgPrintfW(wince::Wide(format), words[0], words[1], words[2], words[3], words[4], words[5],
               words[6], words[7]);
}
