// The real loader against the reference model, on thousands of random registries.
#include "tests/model/load_model.h"

#include <gmock/gmock.h>

#include "driver/exports.h"
#include "tests/model/random_registry.h"
#include "tests/support/host_fixture.h"

namespace {

constexpr char kKey[] = "Drivers\\Random";

// Reads the started children back from the call log, as the last part of each key path, so they
// compare directly with the model's names. A key with no backslash is kept whole, since npos + 1
// wraps to 0.
std::vector<std::string> StartedNames() {
  std::vector<std::string> names;
  for (const hostos::Call& call : hostos::Calls()) {
    if (call.op == "Activate" || call.op == "Entry") {
      const std::string key = call.Text("key");
      names.push_back(key.substr(key.rfind('\\') + 1));
    }
  }
  return names;
}

class LoadModelTest : public testsupport::HostTest {};

// Checks the model alone against counts worked out by hand, so that its agreement with the loader
// below means something.
TEST_F(LoadModelTest, ModelStatesKnownLoads) {
  using model::Subkey;
  struct Row {
    const char* name;
    std::vector<Subkey> subkeys;
    std::vector<std::string> started;
    std::size_t enumerations;
  };
  // The 17 is two full walks of 6 calls, for orders 0 and 7, then 5 calls to reach "e" in the walk
  // for 255. The 6 is two full walks of 3, because "lib" never starts and nothing ends the load
  // early.
  const Row rows[] = {
      {"empty", {}, {}, 0},
      {"three of order 0",
       {{"a", true, 0, true}, {"b", true, 0, true}, {"c", true, 0, true}},
       {"a", "b", "c"},
       3},
      {"7, none, 0, 300, all bits",
       {{"a", true, 7, true},
        {"b", true, 255, true},
        {"c", true, 0, true},
        {"d", true, 255, true},
        {"e", true, 255, true}},
       {"c", "a", "b", "d", "e"},
       17},
      {"skipped child walks every level",
       {{"lib", true, 0, false}, {"dev", true, 3, true}},
       {"dev"},
       6},
      {"long name counted in the first walk",
       {{"longname", false, 0, false}, {"x", true, 5, true}},
       {"x"},
       5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const model::Outcome outcome = model::Predict(row.subkeys);
    EXPECT_EQ(outcome.started, row.started);
    EXPECT_EQ(outcome.enumerations, row.enumerations);
  }
}

TEST_F(LoadModelTest, LoaderAgreesWithTheModelOnRandomRegistries) {
  constexpr int kRegistries = 4000;
  for (int seed = 1; seed <= kRegistries; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The log, heap and key counts checked below must belong to this seed's registry alone.
    hostos::Reset();
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const std::vector<model::Subkey> subkeys = model::WriteRandomChildren(kKey, random, 12);
    const model::Outcome expected = model::Predict(subkeys);

    ActivationList* list = Enum(nullptr, u"Drivers\\Random", testsupport::RecordingActivate,
                                testsupport::RecordingDeactivate);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(StartedNames(), expected.started);
    // Compared before Deinit, so that only calls made up to the end of Enum are counted.
    ASSERT_EQ(hostos::CallCount("EnumSubkey"), expected.enumerations);
    // Only an upper bound; the exact children are compared by name above.
    ASSERT_LE(list->count, subkeys.size());
    Deinit(list);
    ASSERT_EQ(hostos::Heap().liveBlocks, 0u);
    ASSERT_EQ(hostos::OpenKeyCount(), 0u);
  }
}

}  // namespace
