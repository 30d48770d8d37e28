// Card Services, bound at run time: "pcmcia.dll" is loaded and 26 of its entry points are looked
// up by name into CardServicesTable, all or nothing. Also the client callback that the probe
// registers.
#ifndef VEXAMF_PROBE_CARD_SERVICES_BINDING_H
#define VEXAMF_PROBE_CARD_SERVICES_BINDING_H

#include "platform/card_services.h"

// One entry point per slot, in the order of kCardServicesEntryNames; all null when the library is
// loaded. Valid from a successful binding until ReleaseCardServices undoes it; after a failed
// binding or a release nothing may call through it until the next successful binding.
extern EntryAddress CardServicesTable[kCardServicesEntryCount];

// Loads "pcmcia.dll" and rewrites all 26 slots with its look-ups, null or not.
// Returns the module when every name was found: the caller owns that load.
// Returns null when the library cannot be loaded (no look-up made, table untouched) or lacks a
// name (the load already released, the table rewritten but not valid).
ModuleHandle BindCardServices(void);

// 1 when all 26 entry points are bound, else 0.
// boundModule (out, required): the load the binding took, or null on 0. Hand it to
// ReleaseCardServices after the last call through the table.
int InitCardServices(ModuleHandle* boundModule);

// Gives back the load of a successful binding. Every client registered through the table must
// have been deregistered first: the library may go away with this call.
void ReleaseCardServices(ModuleHandle boundModule);

// The client callback the probe registers. Card Services may call it at any time while the
// registration stands; it looks at none of its arguments, touches no state and returns 0.
u32 CardClientCallback(u32 eventCode, CardSocketHandle socket, void* eventParams);

#endif  // VEXAMF_PROBE_CARD_SERVICES_BINDING_H
