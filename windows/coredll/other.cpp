// Waiting, the last error, the kernel's debug output and the thread-notification switch.
#include <windows.h>

#include <cstdarg>
#include <string>

#include "windows/coredll/bench.h"
#include "windows/outcome/outcome.h"

namespace {

// The device's printf conversions as the driver uses them, over UTF-16: %s a UTF-16 string,
// %c a unit, %d and %i signed, %u unsigned, %x and %X hexadecimal, with '-' and '0' flags and a
// width; "l" and "h" are accepted and change nothing (the device's int and long are 32 bits).
std::wstring Format(const wchar_t* format, va_list args) {
  std::wstring out;
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    if (*p != L'%') {
      out += *p;
      continue;
    }
    const wchar_t* start = p++;
    bool left = false;
    bool zero = false;
    for (;; ++p) {
      if (*p == L'-') left = true;
      else if (*p == L'0') zero = true;
      else break;
    }
    size_t width = 0;
    while (*p >= L'0' && *p <= L'9') width = width * 10 + static_cast<size_t>(*p++ - L'0');
    while (*p == L'l' || *p == L'h') ++p;
    std::wstring field;
    wchar_t number[16];
    switch (*p) {
      case L'%':
        field = L"%";
        break;
      case L's': {
        const wchar_t* text = va_arg(args, const wchar_t*);
        field = text == nullptr ? L"(null)" : text;
        zero = false;
        break;
      }
      case L'c':
        field = static_cast<wchar_t>(va_arg(args, int));
        zero = false;
        break;
      case L'd':
      case L'i':
        wsprintfW(number, L"%d", va_arg(args, int));
        field = number;
        break;
      case L'u':
        wsprintfW(number, L"%u", va_arg(args, unsigned int));
        field = number;
        break;
      case L'x':
        wsprintfW(number, L"%x", va_arg(args, unsigned int));
        field = number;
        break;
      case L'X':
        wsprintfW(number, L"%X", va_arg(args, unsigned int));
        field = number;
        break;
      default:  // not a conversion the driver uses: shown as written, and the rest with it
        out += start;
        return out;
    }
    if (field.size() < width) {
      const std::wstring pad(width - field.size(), zero && !left ? L'0' : L' ');
      if (left) {
        field += pad;
      } else if (zero && !field.empty() && field[0] == L'-') {
        field.insert(1, pad);
      } else {
        field = pad + field;
      }
    }
    out += field;
    if (*p == L'\0') break;
  }
  return out;
}

}  // namespace

extern "C" {

void WINAPI Shim_Sleep(DWORD milliseconds) {
  bench::Record(outcome::Wait(milliseconds));
  Sleep(milliseconds);
}

// Read before anything is recorded, and set again, so the log costs the caller nothing.
DWORD WINAPI Shim_GetLastError(void) {
  const DWORD code = GetLastError();
  bench::Record(outcome::LastError(code));
  SetLastError(code);
  return code;
}

// Device only: the kernel's debug output. The desktop's nearest is OutputDebugStringW, which
// takes finished text, so the text is formatted here first.
void __cdecl Shim_NKDbgPrintfW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring text = Format(format, args);
  va_end(args);
  bench::Record(outcome::Debug(bench::Utf8(text.c_str())));
  OutputDebugStringW(text.c_str());
}

BOOL WINAPI Shim_DisableThreadLibraryCalls(HMODULE module) {
  const HMODULE caller = bench::CallerModule(__builtin_return_address(0));
  bench::Record(outcome::Attach(caller != nullptr && caller == module));
  return DisableThreadLibraryCalls(module);
}

}  // extern "C"
