// The card's socket handle, as the active registry key holds it in "Sckt".
#ifndef VEXAMF_PROBE_CARD_SOCKET_H
#define VEXAMF_PROBE_CARD_SOCKET_H

#include "platform/card_services.h"

// activeKeyPath (in): the card's active key, relative to the local-machine root.
// socketHandle (out): receives the two bytes of "Sckt" in stored order; written only on success.
// Returns 1 when "Sckt" was read, 0 when the key cannot be opened or "Sckt" cannot be read (or is
// longer than 2 bytes). Writes exactly one debug message per call; leaves no key open.
int GetCardHandle(const Utf16Char* activeKeyPath, CardSocketHandle* socketHandle);

#endif  // VEXAMF_PROBE_CARD_SOCKET_H
