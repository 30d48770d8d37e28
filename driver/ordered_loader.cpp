// The ordered subkey loader.
//
// No table of subkeys or orders is built: the loader walks the key once per level in use, and in
// each walk enumerates, opens and reads "Order" of every subkey again. Only the next level carries
// over from one walk to the next. The remaining count (subkeys not yet accounted for) ends a load
// as soon as every subkey has been started or found impossible to enumerate, without walking the
// higher levels, and bounds the activations by the slots the list was sized for.
#include "driver/ordered_loader.h"

#include "driver/registry_values.h"

namespace {

// kNameUnits, kStringBytes, kLastLevel and the "Flags" bits: platform/vocabulary.h.
const u32 kNoLevel = 256;  // no next level found yet

// The loader's reads of "Order", "Flags", "Entry" and "Dll" give the value's type a place: the
// device's registry may refuse a read without one. The type is not examined.

// A 32-bit number value; fallback when missing or unreadable. A shorter value fills the low bytes.
u32 ReadNumberOr(KeyHandle key, const Utf16Char* name, u32 fallback) {
  u32 number = 0;
  u32 type = kRegTypeNone;
  return ReadNumber(key, name, &number, &type) ? number : fallback;
}

// A string of up to 128 bytes with its NUL into text.
bool ReadString(KeyHandle key, const Utf16Char* name, Utf16Char (&text)[kStringBytes / 2]) {
  u32 type = kRegTypeNone;
  return ReadTerminatedString(key, name, text, kStringBytes, &type);
}

struct Load {
  ActivationList* list;
  void* paramList;
  Utf16Char* fullPath;  // the path and "\", the child's name is copied behind
  Utf16Char* nameSlot;  // where the child's name goes
};

// A library child: loads "Dll", calls "Entry" with the full path. True when the entry was called.
bool StartLibraryChild(const Load& load, KeyHandle subkey, const Utf16Char* name,
                       const Utf16Char* entryName) {
  Utf16Char dll[kStringBytes / 2];
  if (!ReadString(subkey, UTF16("Dll"), dll)) return false;
  const u32 flags = ReadNumberOr(subkey, UTF16("Flags"), 0);
  if ((flags & kFlagSkip) != 0) return false;
  ModuleHandle module = (flags & kFlagLoadModule) != 0 ? LoadModule(dll) : LoadDriverModule(dll);
  if (module == NULL) return false;
  EntryAddress entry = FindEntry(module, entryName);
  if (entry == NULL) {
    FreeModule(module);
    return false;
  }
  Utf16Copy(load.nameSlot, name);
  reinterpret_cast<ChildEntryFn>(entry)(load.fullPath);
  if ((flags & kFlagFreeAfterEntry) != 0) FreeModule(module);
  return true;
}

// Starts the child a subkey describes. True when it counts as started.
bool StartChild(const Load& load, KeyHandle subkey, const Utf16Char* name) {
  Utf16Char entryName[kStringBytes / 2];
  if (ReadString(subkey, UTF16("Entry"), entryName)) {
    return StartLibraryChild(load, subkey, name, entryName);
  }
  ActivationList* list = load.list;
  if (list->activate == NULL) return false;  // nothing is ever called through null
  Utf16Copy(load.nameSlot, name);
  ActivationSlots(list)[list->count] = list->activate(load.fullPath, load.paramList);
  ++list->count;
  return true;
}

// The level-by-level walk over the open key; subkeyCount and longestName as the load began.
void WalkLevels(const Load& load, KeyHandle key, u32 subkeyCount, u32 longestName) {
  u32 index = 0;
  u32 level = 0;
  u32 nextLevel = kNoLevel;
  u32 remaining = subkeyCount;
  while (remaining != 0) {
    Utf16Char name[kNameUnits];
    u32 capacity = kNameUnits;
    const u32 status = EnumSubkey(key, index, name, &capacity, NULL, NULL, NULL, NULL);
    if (status == kErrorNoMoreItems) {
      index = 0;
      level = nextLevel;
      nextLevel = kNoLevel;
      if (level > kLastLevel) break;
      continue;
    }
    if (status != kErrorSuccess) {
      if (level == 0) --remaining;
      ++index;
      continue;
    }
    // A subkey renamed during the load may be longer than the path buffer was sized for.
    if (Utf16Length(name) > longestName) {
      ++index;
      continue;
    }
    KeyHandle subkey;
    if (RegOpenKeyEx(key, name, 0, 0, &subkey) != kErrorSuccess) {
      ++index;
      continue;
    }
    u32 order = ReadNumberOr(subkey, UTF16("Order"), kLastLevel);
    if (order > kLastLevel) order = kLastLevel;
    if (order != level) {
      if (order > level && order < nextLevel) nextLevel = order;
    } else if (StartChild(load, subkey, name)) {
      --remaining;
    }
    CloseKey(subkey);
    ++index;
  }
}

}  // namespace

ActivationList* LoadOrderedChildren(const Utf16Char* path, ActivateFn activate,
                                    DeactivateFn deactivate, void* paramList) {
  KeyHandle key;
  if (RegOpenKeyEx(LOCAL_MACHINE_ROOT, path, 0, 0, &key) != kErrorSuccess) return NULL;

  Utf16Char className[64];
  u32 classCapacity = 64;
  u32 subkeyCount = 0;
  u32 longestName = 0;
  // Reported but not used; the device's registry may refuse null for them.
  u32 longestClass = 0;
  u32 valueCount = 0;
  u32 longestValueName = 0;
  u32 longestValueData = 0;
  if (QueryKeyInfo(key, className, &classCapacity, NULL, &subkeyCount, &longestName, &longestClass,
                   &valueCount, &longestValueName, &longestValueData, NULL,
                   NULL) != kErrorSuccess) {
    CloseKey(key);
    return NULL;
  }

  // A count whose list would not fit a 32-bit size is memory short, not a smaller list.
  const u32 maxSlots = (0xFFFFFFFFu - sizeof(ActivationList)) / sizeof(DeviceHandle);
  ActivationList* list = NULL;
  if (subkeyCount <= maxSlots) {
    list = static_cast<ActivationList*>(AllocBlock(
        0, static_cast<u32>(sizeof(ActivationList) + subkeyCount * sizeof(DeviceHandle))));
  }
  if (list == NULL) {
    CloseKey(key);
    return NULL;
  }
  list->count = 0;
  list->activate = activate;
  list->deactivate = deactivate;

  // Names longer than the 15 units the name buffer holds are never enumerated, so the path buffer
  // needs room for no more than that, however long the key reports its longest name.
  if (longestName > kNameUnits - 1) longestName = kNameUnits - 1;
  const u32 pathLength = Utf16Length(path);
  Utf16Char* fullPath = static_cast<Utf16Char*>(
      VEXAMF_STACK_ALLOC((static_cast<size_t>(pathLength) + longestName + 2) * sizeof(Utf16Char)));
  Utf16Copy(fullPath, path);
  fullPath[pathLength] = UTF16('\\');
  fullPath[pathLength + 1] = UTF16('\0');

  Load load;
  load.list = list;
  load.paramList = paramList;
  load.fullPath = fullPath;
  load.nameSlot = fullPath + pathLength + 1;
  WalkLevels(load, key, subkeyCount, longestName);

  CloseKey(key);
  return list;
}
