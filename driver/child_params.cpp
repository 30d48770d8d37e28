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
u32 ReadInterfaceType(const char16_t* activeKeyPath) {
  u32 interfaceType = 0xFFFFFFFFu;
  KeyHandle deviceKey = OpenOwnDriverKey(activeKeyPath);
  if (deviceKey != nullptr) {
    ReadNumber(deviceKey, u"InterfaceType", &interfaceType);
    CloseKey(deviceKey);
  }
  return interfaceType;
}

// The number of names in a multi-string of units units: the NULs before the first pair of NULs.
// 0 when the pair does not lie within the units (a malformed value).
u32 CountNames(const char16_t* names, u32 units) {
  u32 count = 0;
  for (u32 i = 1; i < units; ++i) {
    if (names[i - 1] == u'\0') {
      ++count;
      if (names[i] == u'\0') return count;
    }
  }
  return 0;
}

// Copies the listed values into entries, in order, stopping at the first that cannot be copied.
// Returns the number of complete entries.
u32 CopyListedValues(KeyHandle activeKey, const char16_t* names, u32 nameCount,
                     ChildParam* entries) {
  const char16_t* name = names;
  for (u32 k = 0; k < nameCount; ++k) {
    ChildParam& entry = entries[k];
    entry.name = name;
    entry.data = nullptr;
    entry.size = 0;
    if (RegQueryValueEx(activeKey, name, nullptr, &entry.type, nullptr, &entry.size) !=
        kErrorSuccess) {
      return k;
    }
    entry.data = static_cast<u8*>(AllocBlock(0, entry.size));
    if (entry.data == nullptr) return k;
    // The value may have grown or vanished since its size was asked: then the walk ends here. An
    // entry never claims more bytes than its block holds.
    u32 read = entry.size;
    if (RegQueryValueEx(activeKey, name, nullptr, &entry.type, entry.data, &read) !=
        kErrorSuccess) {
      FreeBlock(entry.data);
      entry.data = nullptr;
      return k;
    }
    if (read < entry.size) entry.size = read;
    name += Utf16Length(name) + 1;
  }
  return nameCount;
}

// Fills the list from "RegenumParms" when it is a well-formed multi-string; entries stays null when
// it is not. Returns the name buffer, or null when none was allocated.
char16_t* CopyRegenumParms(KeyHandle activeKey, ChildParamList* list, bool& listed) {
  u32 type = 0;
  u32 size = 0;
  listed = RegQueryValueEx(activeKey, u"RegenumParms", nullptr, &type, nullptr, &size) ==
               kErrorSuccess &&
           type == kRegTypeMultiString;
  if (!listed) return nullptr;
  auto* names = static_cast<char16_t*>(AllocBlock(0, size));
  if (names == nullptr) return nullptr;
  u32 read = size;
  if (RegQueryValueEx(activeKey, u"RegenumParms", nullptr, nullptr, reinterpret_cast<u8*>(names),
                      &read) != kErrorSuccess) {
    return names;
  }
  const u32 nameCount = CountNames(names, (read < size ? read : size) / 2);
  if (nameCount == 0) return names;
  if (nameCount >= 0xFFFFFFFFu / sizeof(ChildParam)) return names;  // memory short
  list->entries = static_cast<ChildParam*>(
      AllocBlock(0, static_cast<u32>((nameCount + 1) * sizeof(ChildParam))));
  if (list->entries == nullptr) return names;
  list->count = CopyListedValues(activeKey, names, nameCount, list->entries);
  return names;
}

}  // namespace

char16_t* BuildChildParamList(const char16_t* activeKeyPath, KeyHandle activeKey,
                              ChildParamList* list) {
  const u32 interfaceType = ReadInterfaceType(activeKeyPath);

  bool listed = false;
  char16_t* names = CopyRegenumParms(activeKey, list, listed);
  if (!listed) list->entries = static_cast<ChildParam*>(AllocBlock(0, sizeof(ChildParam)));
  if (list->entries == nullptr) return names;  // the list stays empty, without "InterfaceType"

  auto* data = static_cast<u8*>(AllocBlock(0, 4));
  if (data != nullptr) {
    for (u32 i = 0; i < 4; ++i) data[i] = static_cast<u8>(interfaceType >> (8 * i));
    list->entries[list->count] = ChildParam{u"InterfaceType", data, 4, kRegTypeNumber};
    ++list->count;
  }
  return names;
}

void FreeChildParamList(ChildParamList* list, char16_t* nameBuffer) {
  for (u32 i = 0; i < list->count; ++i) {
    if (list->entries[i].data != nullptr) FreeBlock(list->entries[i].data);
  }
  if (list->entries != nullptr) FreeBlock(list->entries);
  if (nameBuffer != nullptr) FreeBlock(nameBuffer);
  list->entries = nullptr;
  list->count = 0;
}

DeviceHandle ActivateChild(const char16_t* path, void* paramList) {
  const auto* list = static_cast<const ChildParamList*>(paramList);
  if (list != nullptr && list->count != 0) {
    return StartDeviceWithParams(path, list->entries, list->count, nullptr);
  }
  return StartDevice(path, 0);
}
