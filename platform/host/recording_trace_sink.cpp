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
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("TraceOpen");
  hostos::detail::CallScope call(
      kOp, {{"handle", std::uint64_t{handle == nullptr ? 0 : *handle}},
                    {"path", path}});
  call.Return<u32>(0);
}

void TracePrint(TraceHandle handle, const char16_t* format, ...) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("TracePrint");
  hostos::detail::CallScope call(kOp,
                                 {{"handle", std::uint64_t{handle}}, {"text", format}});
  if (TakesNumber(format)) {
    std::va_list args;
    va_start(args, format);
    call.Arg("value", std::uint64_t{static_cast<u32>(va_arg(args, int))});
    va_end(args);
  }
  call.Return<u32>(0);
}

void TraceClose(TraceHandle handle) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("TraceClose");
  hostos::detail::CallScope call(kOp, {{"handle", std::uint64_t{handle}}});
  call.Return<u32>(0);
}
