// A deliberately plain statement of what a load does, independent of the loader's walk: which
// children start, in what order, and how many subkey enumerations that takes.
#ifndef VEXAMF_TESTS_MODEL_LOAD_MODEL_H
#define VEXAMF_TESTS_MODEL_LOAD_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace model {

// One subkey as the model sees it, in enumeration order.
struct Subkey {
  std::string name;
  bool enumerable = true;     // its name fits the 16-unit buffer
  std::uint32_t order = 255;  // its effective order, 0 to 255
  bool starts = false;        // a device child, or a library child that loads and has its entry
};

struct Outcome {
  std::vector<std::string> started;  // names, in start order
  std::size_t enumerations = 0;      // EnumSubkey calls, the no-more-items ones included
};

// Children start by ascending effective order, then by index. There is one walk of the key for
// order 0 and one for each other order in use; each full walk enumerates every index and then
// meets the end of the key. When every subkey is either started or cannot be enumerated, the load
// ends at the last of those events instead: the last start, or the last failed enumeration of the
// first walk, whichever comes later.
Outcome Predict(const std::vector<Subkey>& subkeys);

}  // namespace model

#endif  // VEXAMF_TESTS_MODEL_LOAD_MODEL_H
