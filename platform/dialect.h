// The product's dialect: the one place where driver/, probe/ and platform/ choose between the
// device and the host. Nothing else in the product branches on the compiler or the target.
//
// The device's compiler reads C++98 as compilers of about 2003 did. VEXAMF_DEVICE selects its
// choices, and every Windows target implies it:
//   - text is wchar_t, 16 bits there (GCC and clang elsewhere need -fshort-wchar), literals L"...";
//   - the fixed-width integers are the compiler's own types, checked below; no <stdint.h>;
//   - the stack allocation is the compiler's _alloca from <malloc.h>;
//   - no system header beyond <stddef.h>, <stdarg.h> and <malloc.h>.
// The host mode (the emulated OS, the tests and the simulator, all C++17) keeps char16_t, u"..."
// and <stdint.h>.
//
// Also here: the compile-time check in its C++98 form, and the markers for exports, imports and
// the core library's calling conventions.
#ifndef VEXAMF_PLATFORM_DIALECT_H
#define VEXAMF_PLATFORM_DIALECT_H

#if defined(_WIN32) && !defined(VEXAMF_DEVICE)
#define VEXAMF_DEVICE 1
#endif

#include <stddef.h>

// VEXAMF_STATIC_ASSERT(condition, name): the build fails when condition is false. name is an
// identifier that says what is checked; it names an array type of size -1 when the check fails.
#define VEXAMF_STATIC_ASSERT(condition, name) \
  typedef char vexamf_static_assert_##name[(condition) ? 1 : -1]

// Utf16Char: one UTF-16 unit. UTF16("text") and UTF16('c'): a literal of that type.
#if defined(VEXAMF_DEVICE)
typedef wchar_t Utf16Char;
#define UTF16(literal) L##literal
#else
typedef char16_t Utf16Char;
#define UTF16(literal) u##literal
#endif
VEXAMF_STATIC_ASSERT(sizeof(Utf16Char) == 2, text_is_utf16_units);

// u8, u16, u32, i32: exactly that many bits; uptr and iptr: as wide as a pointer.
#if defined(VEXAMF_DEVICE)
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int i32;
typedef size_t uptr;
typedef ptrdiff_t iptr;
#else
#include <stdint.h>
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int32_t i32;
typedef uintptr_t uptr;
typedef intptr_t iptr;
#endif
VEXAMF_STATIC_ASSERT(sizeof(u8) == 1 && sizeof(u16) == 2, u8_u16_widths);
VEXAMF_STATIC_ASSERT(sizeof(u32) == 4 && sizeof(i32) == 4, u32_i32_widths);
VEXAMF_STATIC_ASSERT(sizeof(uptr) == sizeof(void*) && sizeof(iptr) == sizeof(void*),
                     uptr_iptr_widths);

// VEXAMF_STACK_ALLOC(bytes): a block on the caller's stack frame. The Windows compilers (the
// platform's own and mingw-w64) declare _alloca in <malloc.h>; the C libraries of the GCC and
// clang proof builds elsewhere do not, and those compilers have it built in.
#if defined(VEXAMF_DEVICE) && (defined(_WIN32) || !defined(__GNUC__))
#include <malloc.h>
#define VEXAMF_STACK_ALLOC(bytes) _alloca(bytes)
#else
#define VEXAMF_STACK_ALLOC(bytes) __builtin_alloca(bytes)
#endif

// VEXAMF_EXPORT marks the library's exports: on Windows targets the .def file names them; the
// shared libraries of the GCC and clang builds elsewhere export what is marked visible.
#if defined(__GNUC__) && !defined(_WIN32)
#define VEXAMF_EXPORT __attribute__((visibility("default")))
#else
#define VEXAMF_EXPORT
#endif

// The core library's functions: imported from a DLL on Windows targets; VEXAMF_WINAPI is the
// library's calling convention (__stdcall on 32-bit x86 only, the one processor with several) and
// VEXAMF_CDECL that of its functions with a variable argument list and of its C library functions.
// The proof builds for Linux targets know none of these and need none.
#if defined(_WIN32)
#define VEXAMF_IMPORT __declspec(dllimport)
#define VEXAMF_CDECL __cdecl
#if defined(_M_IX86) || defined(__i386__)
#define VEXAMF_WINAPI __stdcall
#else
#define VEXAMF_WINAPI
#endif
#else
#define VEXAMF_IMPORT
#define VEXAMF_CDECL
#define VEXAMF_WINAPI
#endif

#endif  // VEXAMF_PLATFORM_DIALECT_H
