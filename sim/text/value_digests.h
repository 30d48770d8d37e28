// Long values in the reports: a value longer than kLongValueBytes is named by its SHA-256 (the
// text report shows its first bytes beside it, the JSON report gives its bytes once in "values",
// a sweep's outcome holds the digest alone), so that a report stays in proportion to the registry
// it describes however many parameters carry the value.
#ifndef VEXAMF_SIM_TEXT_VALUE_DIGESTS_H
#define VEXAMF_SIM_TEXT_VALUE_DIGESTS_H

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/host/shared_bytes.h"

namespace sim {

using hostos::SharedBytes;

inline constexpr std::size_t kLongValueBytes = 256;

inline bool IsLongValue(const SharedBytes& data) { return data.size() > kLongValueBytes; }

// The digest of each value, worked out once for all the parameters that share its bytes.
class ValueDigests {
 public:
  const std::string& Of(const SharedBytes& data);

 private:
  std::unordered_map<const void*, std::string> byBlock_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_TEXT_VALUE_DIGESTS_H
