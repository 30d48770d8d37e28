// Card Services binding.
//
// The look-ups store their results straight into the table and all 26 are made before any is
// checked, so the table always reflects one library instance in full: a caller that sees 1 can
// trust every slot, and a failed binding never leaves a mix of two instances' addresses.
#include "probe/card_services_binding.h"

EntryAddress CardServicesTable[kCardServicesEntryCount];

ModuleHandle BindCardServices(void) {
  ModuleHandle module = LoadModule(UTF16("pcmcia.dll"));
  if (module == NULL) return NULL;
  u32 slot;  // one index for both loops: the device's compiler may keep a loop's name in scope
  for (slot = 0; slot < kCardServicesEntryCount; ++slot) {
    CardServicesTable[slot] = FindEntry(module, kCardServicesEntryNames[slot]);
  }
  for (slot = 0; slot < kCardServicesEntryCount; ++slot) {
    if (CardServicesTable[slot] == NULL) {
      FreeModule(module);
      return NULL;
    }
  }
  return module;
}

int InitCardServices(ModuleHandle* boundModule) {
  *boundModule = BindCardServices();
  return *boundModule != NULL ? 1 : 0;
}

// The slots keep their addresses: like a failed binding's, they are simply not valid any more.
void ReleaseCardServices(ModuleHandle boundModule) { FreeModule(boundModule); }

u32 CardClientCallback(u32 eventCode, CardSocketHandle socket, void* eventParams) {
  (void)eventCode;
  (void)socket;
  (void)eventParams;
  return 0;
}
