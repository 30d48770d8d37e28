// The card configuration probe: finds the socket, binds Card Services, registers a client and
// reads and traces the card's six configuration registers.
#ifndef VEXAMF_PROBE_CONFIG_PROBE_H
#define VEXAMF_PROBE_CONFIG_PROBE_H

#include "platform/platform.h"

// activeKeyPath (in): the card's active key, only handed to GetCardHandle.
// Blocks for 1000 ms first. Reports nothing: every failure ends the run quietly after its trace
// text. Leaves nothing behind: the client registration is released, and so is the Card Services
// load the run took.
void RunConfigProbe(const Utf16Char* activeKeyPath);

#endif  // VEXAMF_PROBE_CONFIG_PROBE_H
