// The exports Deinit and Enum.
#include "driver/exports.h"
#include "driver/ordered_loader.h"

extern "C" {

uintptr_t Deinit(ActivationList* list) {
  if (list == nullptr) return 0;
  if (list->deactivate != nullptr) {
    DeviceHandle* slots = ActivationSlots(list);
    while (list->count != 0) {
      --list->count;
      if (slots[list->count] != nullptr) list->deactivate(slots[list->count]);
    }
  }
  return FreeBlock(list);
}

ActivationList* Enum(void* ignored, const char16_t* path, ActivateFn activate,
                     DeactivateFn deactivate) {
  (void)ignored;
  return LoadOrderedChildren(path, activate, deactivate, nullptr);
}

}  // extern "C"
