// The exports DllEntry and Init, and the start sequence.
#include "driver/child_params.h"
#include "driver/exports.h"
#include "driver/ordered_loader.h"
#include "driver/registry_values.h"
#include "driver/start_children.h"
#include "probe/config_probe.h"

namespace {

const u32 kProcessAttach = 1;

}  // namespace

ActivationList* StartChildren(const Utf16Char* activeKeyPath, const Utf16Char* deviceKeyPath,
                              ActivateFn activate, DeactivateFn deactivate, void* paramList) {
  RunConfigProbe(activeKeyPath);
  return LoadOrderedChildren(deviceKeyPath, activate, deactivate, paramList);
}

extern "C" {

u32 VEXAMF_WINAPI DllEntry(ModuleHandle module, u32 reason, void* reserved) {
  (void)reserved;
  // The library keeps no per-thread state, so thread starts and ends need not reach it.
  if (reason == kProcessAttach) DropThreadNotifications(module);
  return 1;
}

ActivationList* Init(const Utf16Char* activeKeyPath) {
  ChildParamList paramList = {NULL, 0};

  KeyHandle activeKey;
  if (RegOpenKeyEx(LOCAL_MACHINE_ROOT, activeKeyPath, 0, 0, &activeKey) != kErrorSuccess) {
    return NULL;
  }
  Utf16Char deviceKeyPath[kDeviceKeyBytes / 2];
  // "Key" that fills its buffer without a NUL is unreadable: the path must never be read past it.
  if (!ReadTerminatedString(activeKey, UTF16("Key"), deviceKeyPath, kDeviceKeyBytes, NULL)) {
    CloseKey(activeKey);
    return NULL;
  }
  Utf16Char* nameBuffer = BuildChildParamList(activeKeyPath, activeKey, &paramList);
  CloseKey(activeKey);  // the probe and the loader run with the active key closed

  ActivationList* list =
      StartChildren(activeKeyPath, deviceKeyPath, ActivateChild, StopDevice, &paramList);
  FreeChildParamList(&paramList, nameBuffer);
  return list;
}

}  // extern "C"
