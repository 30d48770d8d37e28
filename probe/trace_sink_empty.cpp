// The product's trace sink: the probe's texts go nowhere, and no file is created.
#include "probe/trace.h"

void TraceOpen(TraceHandle* handle, const Utf16Char* path) {
  (void)handle;
  (void)path;
}

void TracePrint(TraceHandle handle, const Utf16Char* format, ...) {
  (void)handle;
  (void)format;
}

void TraceClose(TraceHandle handle) { (void)handle; }
