// The recording trace sink: behaves as the empty one towards the probe (writes nothing through the
// handle's address, opens no file), and logs each call as "TraceOpen", "TracePrint", "TraceClose".
#include <cstdarg>

#include "platform/host/host_os.h"
#include "probe/trace.h"

namespace {
bool TakesNumber(const char16_t* format) {
  for (const char16_t* p = format; p != nullptr && *p != u'\0'; ++p) {
    if (*p == u'%' && p[1] != u'%') return true;
  }
  return false;
}
}  // namespace

// Each call logged through the emulated OS's recorders, as Card Services' are: a fault set on it
// shows as injected, and the sink gives 0 all the same.
void TraceOpen(TraceHandle* handle, const char16_t* path) {
  const std::size_t call = hostos::BeginCall(
      "TraceOpen",
      {{"handle", std::uint64_t{handle == nullptr ? 0 : *handle}}, {"path", hostos::ToUtf8(path)}});
  const bool injected = hostos::TakeFault("TraceOpen").has_value();
  hostos::EndCall(call, 0, injected);
}

void TracePrint(TraceHandle handle, const char16_t* format, ...) {
  const std::size_t call = hostos::BeginCall(
      "TracePrint", {{"handle", std::uint64_t{handle}}, {"text", hostos::ToUtf8(format)}});
  const bool injected = hostos::TakeFault("TracePrint").has_value();
  if (TakesNumber(format)) {
    std::va_list args;
    va_start(args, format);
    hostos::AddArg(call, "value", std::uint64_t{static_cast<u32>(va_arg(args, int))});
    va_end(args);
  }
  hostos::EndCall(call, 0, injected);
}

void TraceClose(TraceHandle handle) {
  const std::size_t call = hostos::BeginCall("TraceClose", {{"handle", std::uint64_t{handle}}});
  const bool injected = hostos::TakeFault("TraceClose").has_value();
  hostos::EndCall(call, 0, injected);
}
