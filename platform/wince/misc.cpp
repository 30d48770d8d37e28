// Waiting, the thread's last error and the per-thread notification switch.
#include "platform/platform.h"
#include "platform/wince/convert.h"
#include "platform/wince/coredll.h"

// Sleep gives nothing back; the driver ignores the result.
u32 WaitMs(u32 milliseconds) {
  Sleep(milliseconds);
  return 0;
}

u32 LastErrorCode(void) { return GetLastError(); }

u32 DropThreadNotifications(ModuleHandle ownModule) {
  return static_cast<u32>(DisableThreadLibraryCalls(wince::Module(ownModule)));
}
