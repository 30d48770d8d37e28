/*
 * Hashes a block's bytes on the first request and returns the kept digest for the same identity
 * after that.
 */
#include "sim/text/value_digests.h"

#include "sim/text/digest.h"

namespace sim {

const std::string& ValueDigests::Of(const SharedBytes& data) {
  const auto [at, added] = byBlock_.try_emplace(data.Identity());
  if (added) at->second = Sha256Hex(*data);
  return at->second;
}

}  // namespace sim
