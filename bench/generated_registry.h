// Registry files the benchmarks make for themselves.
#ifndef VEXAMF_BENCH_GENERATED_REGISTRY_H
#define VEXAMF_BENCH_GENERATED_REGISTRY_H

#include <cstddef>
#include <string>

namespace bench {

// A platform-image-like file of about `bytes`: driver keys under Drivers\PCMCIA\Vendor_NNNN with
// strings, numbers, multi-strings, comments and binary values wrapped at 80 columns the way
// desktop tools export them.
std::string PlatformImageFile(std::size_t bytes);

// What the children of EnumFile hold beside their "Order".
enum class Children {
  kNoDll,     // nothing: none of them starts
  kAllStart,  // "Dll"="scale.dll": every one starts
  // In turn: "Dll"="scale.dll" (starts); the same with "Flags"=0x4 (not loaded); "Dll"=
  // "absent.dll", which ImageFile leaves out (starts only when no image is given)
  kMix,
};

// `subkeys` device children c0, c1, ... of Drivers\Bench, their "Order" 0 .. levels-1 in turn.
std::string EnumFile(long subkeys, long levels, Children children = Children::kNoDll);

// A .bib file whose MODULES list the libraries of EnumFile's children but "absent.dll".
std::string ImageFile();

// About `bytes` of many small keys under Drivers\PCMCIA\Vendor_NNNN, as a platform's generated
// files hold them: each an "Order", a "Dll" and a hex: blob of 8 to 48 bytes on one line.
std::string SmallKeysFile(std::size_t bytes);

}  // namespace bench

#endif  // VEXAMF_BENCH_GENERATED_REGISTRY_H
