// Card socket lookup.
#include "probe/card_socket.h"

namespace {
const Utf16Char kSocketValue[] = UTF16("Sckt");
}  // namespace

int GetCardHandle(const Utf16Char* activeKeyPath, CardSocketHandle* socketHandle) {
  KeyHandle key = NULL;
  const u32 opened = RegOpenKeyEx(LOCAL_MACHINE_ROOT, activeKeyPath, 0, 0, &key);
  if (opened != kErrorSuccess) {
    DebugPrint(UTF16("GetCardHandle - RegOpenKeyEx returned %d!!!\r\n"), static_cast<int>(opened));
    return 0;
  }

  // Zeroed first: a value of one byte (or none) leaves the bytes it did not fill at 0, not at
  // whatever the stack held. The reported type and size are not needed: any type fits, and a
  // value longer than the buffer fails the read.
  u8 buffer[2] = {0, 0};
  u32 type = 0;
  u32 size = sizeof buffer;
  const u32 read = RegQueryValueEx(key, kSocketValue, NULL, &type, buffer, &size);
  const int found = read == kErrorSuccess ? 1 : 0;
  if (found) {
    // As an unsigned 16-bit little-endian number, so FF FF shows as 65535, never negative.
    const int value = buffer[0] + 256 * buffer[1];
    DebugPrint(UTF16("GetCardHandle: RegQueryValueEx(%s) Val = %d\r\n"), kSocketValue, value);
  } else {
    DebugPrint(UTF16("GetCardHandle: RegQueryValueEx(%s) returned %d\r\n"), kSocketValue,
               static_cast<int>(read));
  }
  CloseKey(key);
  if (found) {
    socketHandle->bytes[0] = buffer[0];
    socketHandle->bytes[1] = buffer[1];
  }
  return found;
}
