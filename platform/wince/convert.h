// Between the platform's types (platform.h) and the core library's (coredll.h): the same values
// under two names. Text is 16-bit UTF-16 on both sides, handles are the library's own handles.
#ifndef VEXAMF_PLATFORM_WINCE_CONVERT_H
#define VEXAMF_PLATFORM_WINCE_CONVERT_H

#include "platform/platform.h"
#include "platform/wince/coredll.h"

namespace wince {

static_assert(sizeof(char16_t) == sizeof(wchar_t), "UTF-16 units on both sides");

inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline CeKey Key(KeyHandle key) { return reinterpret_cast<CeKey>(key); }
inline CeModule Module(ModuleHandle module) { return reinterpret_cast<CeModule>(module); }

}  // namespace wince

#endif  // VEXAMF_PLATFORM_WINCE_CONVERT_H
