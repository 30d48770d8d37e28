// The probe's trace sink. The product links the empty sink (trace_sink_empty.cpp), so nothing is
// written anywhere; tests and the simulator link a recording sink with the same three functions.
#ifndef VEXAMF_PROBE_TRACE_H
#define VEXAMF_PROBE_TRACE_H

#include "platform/platform.h"

typedef uptr TraceHandle;

// Opens the trace file at path into *handle. The product's sink writes nothing through handle.
void TraceOpen(TraceHandle* handle, const Utf16Char* path);

// Hands one fixed text to the trace; texts that hold a number take it as one int argument.
void TracePrint(TraceHandle handle, const Utf16Char* format, ...);

void TraceClose(TraceHandle handle);

#endif  // VEXAMF_PROBE_TRACE_H
