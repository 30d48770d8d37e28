// Random child registries for property tests: each subkey is written to the emulated registry and
// described for the reference model at the same time.
#ifndef VEXAMF_TESTS_MODEL_RANDOM_REGISTRY_H
#define VEXAMF_TESTS_MODEL_RANDOM_REGISTRY_H

#include <random>
#include <string>
#include <vector>

#include "tests/model/load_model.h"

namespace model {

// Writes up to maxSubkeys children under key (a module "good.dll" with the export "Go" serves the
// library children) and returns what the model needs to know of them.
std::vector<Subkey> WriteRandomChildren(const std::string& key, std::mt19937& random,
                                        std::size_t maxSubkeys);

}  // namespace model

#endif  // VEXAMF_TESTS_MODEL_RANDOM_REGISTRY_H
