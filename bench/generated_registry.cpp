#include "bench/generated_registry.h"

#include <cstdio>

namespace bench {

std::string PlatformImageFile(std::size_t bytes) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char line[160];
  for (int k = 0; text.size() < bytes; ++k) {
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Vendor_%04x\\Card%d]\r\n", k % 4096, k);
    text += line;
    text += "; generated driver entry\r\n";
    std::snprintf(line, sizeof line, "\"Dll\"=\"card%d.dll\"\r\n\"Prefix\"=\"COM\"\r\n", k);
    text += line;
    std::snprintf(line, sizeof line, "\"Order\"=dword:%08x\r\n\"Index\"=dword:%x ; slot\r\n",
                  k & 0xFF, k % 10);
    text += line;
    text += "\"FriendlyName\"=\"PC Card \\\"two-function\\\" modem and network\"\r\n";
    text +=
        "\"IClass\"=multi_sz:\"{CC5195AC-BA49-48a0-BE17-DF6D1B0173DD}\",\"{A32942B7-920C-486b-B0E6-"
        "92A702A99B35}\"\r\n";
    text += "\"Config\"=hex:01,00,00,00,3f,00,00,00,ff,ff,00,00,10,27,00,00,00,00,00,00,02,\\\r\n";
    text += "  00,00,00,80,25,00,00,00,c2,01,00,08,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\r\n";
    text += "  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\r\n";
    text += "\"Path\"=hex(2):25,00,57,00,69,00,6e,00,64,00,69,00,72,00,25,00,00,00\r\n\r\n";
  }
  return text;
}

std::string EnumFile(long subkeys, long levels) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char entry[96];
  for (long i = 0; i < subkeys; ++i) {
    std::snprintf(entry, sizeof entry,
                  "[HKEY_LOCAL_MACHINE\\Drivers\\Bench\\c%ld]\r\n\"Order\"=dword:%08lx\r\n\r\n", i,
                  i % levels);
    text += entry;
  }
  return text;
}

}  // namespace bench
