// The exports Deinit and Enum.
#include "driver/exports.h"
#include "driver/ordered_loader.h"

extern "C" {

uptr Deinit(ActivationList* list) {
  if (list == NULL) return 0;
  if (list->deactivate != NULL) {
    DeviceHandle* slots = ActivationSlots(list);
    while (list->count != 0) {
      // Lowering the count first turns it into the index, so three children stop as slots 2, 1, 0,
      // last started first.
      --list->count;
      // The loader also counts activations that returned null.
      if (slots[list->count] != NULL) list->deactivate(slots[list->count]);
    }
  }
  return FreeBlock(list);
}

ActivationList* Enum(void* ignored, const Utf16Char* path, ActivateFn activate,
                     DeactivateFn deactivate) {
  (void)ignored;
  return LoadOrderedChildren(path, activate, deactivate, NULL);
}

}  // extern "C"
