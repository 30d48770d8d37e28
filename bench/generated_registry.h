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

// `subkeys` device children c0, c1, ... of Drivers\Bench, their "Order" 0 .. levels-1 in turn.
std::string EnumFile(long subkeys, long levels);

}  // namespace bench

#endif  // VEXAMF_BENCH_GENERATED_REGISTRY_H
