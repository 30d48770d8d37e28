// Building, releasing and handing on the child parameter list.
//
// The list is one array with room for every listed name plus "InterfaceType". The names point into
// the buffer that holds "RegenumParms" as read; only the data of each value is copied, into a block
// of its own.
#include "driver/child_params.h"

#include "driver/registry_values.h"

namespace {

// The interface type from the device key that the active key names; all bits set when unreadable.
// A value shorter than 4 bytes replaces only its own low-order bytes.
u32 ReadInterfaceType(const Utf16Char* activeKeyPath) {
  u32 interfaceType = 0xFFFFFFFFu;
  KeyHandle deviceKey = OpenOwnDriverKey(activeKeyPath);
  if (deviceKey != NULL) {
    ReadNumber(deviceKey, UTF16("InterfaceType"), &interfaceType, NULL);
    CloseKey(deviceKey);
  }
  return interfaceType;
}

// The number of names in a multi-string of units units: the NULs before the first pair of NULs.
// 0 when the pair does not lie within the units (a malformed value).
u32 CountNames(const Utf16Char* names, u32 units) {
  u32 count = 0;
  for (u32 i = 1; i < units; ++i) {
    if (names[i - 1] == UTF16('\0')) {
      ++count;
      if (names[i] == UTF16('\0')) return count;
    }
  }
  return 0;
}

// Copies the listed values into entries, in order, stopping at the first that cannot be copied.
// Returns the number of complete entries.
u32 CopyListedValues(KeyHandle activeKey, const Utf16Char* names, u32 nameCount,
                     ChildParam* entries) {
  const Utf16Char* name = names;
  for (u32 k = 0; k < nameCount; ++k) {
    ChildParam& entry = entries[k];
    entry.name = name;
    entry.data = NULL;
    entry.size = 0;
    if (RegQueryValueEx(activeKey, name, NULL, &entry.type, NULL, &entry.size) != kErrorSuccess) {
      return k;
    }
    entry.data = static_cast<u8*>(AllocBlock(0, entry.size));
    if (entry.data == NULL) return k;
    // The value may have grown or vanished since its size was asked: then the walk ends here. An
    // entry never claims more bytes than its block holds.
    u32 read = entry.size;
    if (RegQueryValueEx(activeKey, name, NULL, &entry.type, entry.data, &read) != kErrorSuccess) {
      FreeBlock(entry.data);
      entry.data = NULL;
      return k;
    }
    if (read < entry.size) entry.size = read;
    name += Utf16Length(name) + 1;
  }
  return nameCount;
}

// Fills the list from "RegenumParms" when it is a well-formed multi-string; entries stays null when
// it is not. Returns the name buffer, or null when none was allocated.
Utf16Char* CopyRegenumParms(KeyHandle activeKey, ChildParamList* list, bool& listed) {
  u32 type = 0;
  u32 size = 0;
  listed = RegQueryValueEx(activeKey, UTF16("RegenumParms"), NULL, &type, NULL, &size) ==
               kErrorSuccess &&
           type == kRegTypeMultiString;
  if (!listed) return NULL;
  Utf16Char* names = static_cast<Utf16Char*>(AllocBlock(0, size));
  if (names == NULL) return NULL;
  u32 read = size;
  if (RegQueryValueEx(activeKey, UTF16("RegenumParms"), NULL, NULL, reinterpret_cast<u8*>(names),
                      &read) != kErrorSuccess) {
    return names;
  }
  const u32 nameCount = CountNames(names, (read < size ? read : size) / 2);
  if (nameCount == 0) return names;
  if (nameCount >= 0xFFFFFFFFu / sizeof(ChildParam)) return names;  // memory short
  list->entries = static_cast<ChildParam*>(
      AllocBlock(0, static_cast<u32>((nameCount + 1) * sizeof(ChildParam))));
  if (list->entries == NULL) return names;
  list->count = CopyListedValues(activeKey, names, nameCount, list->entries);
  return names;
}

}  // namespace

Utf16Char* BuildChildParamList(const Utf16Char* activeKeyPath, KeyHandle activeKey,
                               ChildParamList* list) {
  const u32 interfaceType = ReadInterfaceType(activeKeyPath);

  bool listed = false;
  Utf16Char* names = CopyRegenumParms(activeKey, list, listed);
  if (!listed) list->entries = static_cast<ChildParam*>(AllocBlock(0, sizeof(ChildParam)));
  if (list->entries == NULL) return names;  // the list stays empty, without "InterfaceType"

  u8* data = static_cast<u8*>(AllocBlock(0, 4));
  if (data != NULL) {
    for (u32 i = 0; i < 4; ++i) data[i] = static_cast<u8>(interfaceType >> (8 * i));
    ChildParam& entry = list->entries[list->count];
    entry.name = UTF16("InterfaceType");
    entry.data = data;
    entry.size = 4;
    entry.type = kRegTypeNumber;
    ++list->count;
  }
  return names;
}

void FreeChildParamList(ChildParamList* list, Utf16Char* nameBuffer) {
  for (u32 i = 0; i < list->count; ++i) {
    if (list->entries[i].data != NULL) FreeBlock(list->entries[i].data);
  }
  if (list->entries != NULL) FreeBlock(list->entries);
  if (nameBuffer != NULL) FreeBlock(nameBuffer);
  list->entries = NULL;
  list->count = 0;
}

DeviceHandle ActivateChild(const Utf16Char* path, void* paramList) {
  const ChildParamList* list = static_cast<const ChildParamList*>(paramList);
  if (list != NULL && list->count != 0) {
    return StartDeviceWithParams(path, list->entries, list->count, NULL);
  }
  return StartDevice(path, 0);
}
