/*
 * Builds registry text, and one image listing, entirely in memory for the benchmarks to parse or
 * write to disk. Each registry builder starts from the same header line and appends whole keys
 * until a size or a count is reached. Nothing depends on time or outside state, so equal arguments
 * give equal bytes and timings stay comparable.
 */
#include "bench/generated_registry.h"

#include <cstdint>
#include <cstdio>

namespace bench {

std::string PlatformImageFile(std::size_t bytes) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char line[160];
  // Size is tested only between entries, so the last key is complete and the text may overshoot.
  // The header is 40 bytes: a target of 40 adds no key, 41 adds one.
  for (int k = 0; text.size() < bytes; ++k) {
    // Vendors repeat after 4096 entries, but the card number keeps each path distinct: entry 4096
    // is Vendor_0000\Card4096.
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

std::string EnumFile(long subkeys, long levels, Children children) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char entry[128];
  for (long i = 0; i < subkeys; ++i) {
    // levels must not be 0, as it is the divisor.
    std::snprintf(entry, sizeof entry,
                  "[HKEY_LOCAL_MACHINE\\Drivers\\Bench\\c%ld]\r\n\"Order\"=dword:%08lx\r\n", i,
                  i % levels);
    text += entry;
    // With kMix, 7 children give kinds 0,1,2,0,1,2,0; BM_StartMix's count of starts relies on this
    // order.
    const long kind = children == Children::kMix ? i % 3 : 0;
    if (children != Children::kNoDll) {
      text += kind == 2 ? "\"Dll\"=\"absent.dll\"\r\n" : "\"Dll\"=\"scale.dll\"\r\n";
    }
    if (children == Children::kMix && kind == 1) text += "\"Flags\"=dword:00000004\r\n";
    text += "\r\n";
  }
  return text;
}

std::string ImageFile() {
  return "MODULES\r\n"
         "; Name        Path                            Memory  Type\r\n"
         "  scale.dll   $(_FLATRELEASEDIR)\\scale.dll   NK      SHK\r\n";
}

std::string SmallKeysFile(std::size_t bytes) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char line[160];
  std::uint32_t random = 12345;  // a fixed sequence: every run reads the same file
  for (long k = 0; text.size() < bytes; ++k) {
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Vendor_%04lx\\Key%ld]\r\n"
                  "\"Order\"=dword:%08lx\r\n\"Dll\"=\"small%ld.dll\"\r\n\"Data\"=hex:",
                  k % 4096, k, k & 0xFF, k % 64);
    text += line;
    random = random * 1103515245u + 12345u;
    // The remainder is 0 to 40. Upper bits are taken because this generator's low bits repeat with
    // short periods.
    const std::uint32_t count = 8 + (random >> 16) % 41;
    for (std::uint32_t i = 0; i < count; ++i) {
      random = random * 1103515245u + 12345u;
      std::snprintf(line, sizeof line, i == 0 ? "%02x" : ",%02x", (random >> 16) & 0xFF);
      text += line;
    }
    text += "\r\n\r\n";
  }
  return text;
}

}  // namespace bench
