// The product's trace sink: the probe's texts go nowhere, and no file is created.
#include "probe/trace.h"

void TraceOpen(TraceHandle* handle, const char16_t* path) {
  (void)handle;
  (void)path;
}

void TracePrint(TraceHandle handle, const char16_t* format, ...) {
  (void)handle;
  (void)format;
}

void TraceClose(TraceHandle handle) { (void)handle; }
