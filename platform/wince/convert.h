// Between the platform's types (platform.h) and the core library's (coredll.h): the same values
// under two names. Text is 16-bit UTF-16 on both sides, handles are the library's own handles.
#ifndef VEXAMF_PLATFORM_WINCE_CONVERT_H
#define VEXAMF_PLATFORM_WINCE_CONVERT_H

#include "platform/platform.h"
#include "platform/wince/coredll.h"

#if !defined(VEXAMF_DEVICE)
#error "platform/wince is built in the device dialect only (VEXAMF_DEVICE, implied on Windows)"
#endif

namespace wince {

// The device dialect's text is the library's own wchar_t (platform/dialect.h): nothing to convert.
inline const wchar_t* Wide(const Utf16Char* text) { return text; }
inline wchar_t* Wide(Utf16Char* text) { return text; }
inline CeKey Key(KeyHandle key) { return reinterpret_cast<CeKey>(key); }
inline CeModule Module(ModuleHandle module) { return reinterpret_cast<CeModule>(module); }

}  // namespace wince

#endif  // VEXAMF_PLATFORM_WINCE_CONVERT_H
