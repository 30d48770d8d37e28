// The recording trace sink: behaves as the empty one towards the probe (writes nothing through the
// handle's address, opens no file), and logs each call as "TraceOpen", "TracePrint", "TraceClose".
#include <cstdarg>

#include "platform/host/host_internal.h"
#include "probe/trace.h"

namespace {
bool TakesNumber(const char16_t* format) {
  for (const char16_t* p = format; p != nullptr && *p != u'\0'; ++p) {
    if (*p == u'%' && p[1] != u'%') return true;
  }
  return false;
}
}  // namespace

void TraceOpen(TraceHandle* handle, const char16_t* path) {
  hostos::detail::CallScope call(
      "TraceOpen", {{"handle", std::uint64_t{handle == nullptr ? 0 : *handle}},
                    {"path", hostos::ToUtf8(path)}});
  call.Return<u32>(0);
}

void TracePrint(TraceHandle handle, const char16_t* format, ...) {
  hostos::detail::CallScope call("TracePrint",
                                 {{"handle", std::uint64_t{handle}}, {"text", hostos::ToUtf8(format)}});
  if (TakesNumber(format)) {
    std::va_list args;
    va_start(args, format);
    call.Arg("value", std::uint64_t{static_cast<u32>(va_arg(args, int))});
    va_end(args);
  }
  call.Return<u32>(0);
}

void TraceClose(TraceHandle handle) {
  hostos::detail::CallScope call("TraceClose", {{"handle", std::uint64_t{handle}}});
  call.Return<u32>(0);
}
