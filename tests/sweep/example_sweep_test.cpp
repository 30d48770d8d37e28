// For each example scenario, every platform operation of the fault table fails at its k-th call,
// k = 1, 2, ... until a run no longer reaches it. Every run must finish, lose nothing (no live
// block and no open key after the teardown; every started device stopped), and end as the table
// allows.
#include <gmock/gmock.h>

#include <filesystem>

#include "sim/run/driver_library.h"
#include "sim/input/registry_import.h"
#include "sim/run/run.h"
#include "sim/input/scenario_file.h"
#include "sim/text/value_text.h"
#include "tests/support/fault_table.h"

namespace {

using testsupport::SweptOperation;

std::vector<std::string> ExampleScenarios() {
  std::vector<std::string> scenarios;
  for (const auto& entry : std::filesystem::directory_iterator(VEXAMF_EXAMPLES_DIR)) {
    const auto scenario = entry.path() / "scenario.toml";
    if (std::filesystem::exists(scenario)) scenarios.push_back(scenario.string());
  }
  std::sort(scenarios.begin(), scenarios.end());
  return scenarios;
}

// The key the loader walks: Enum's key, the card's key (insert), or the device key that "Key" of
// Init's active key names.
std::string LoaderPath(const sim::Scenario& scenario) {
  if (scenario.mode != sim::Mode::Init) return scenario.key;
  const std::optional<hostos::Value> named = hostos::GetValue(scenario.key, "Key");
  if (!named) return "";
  const std::vector<std::string> path = sim::Utf16Strings(named->data);
  return path.empty() ? "" : path.front();
}

// Sweeps one scenario; returns the failure points it reached.
std::size_t Sweep(const SweptOperation& swept, const sim::Scenario& scenario,
                  const sim::ImportedRegistry& registry, const sim::DriverLibrary& driver) {
  std::string loaderPath;
  sim::RunRecord run;
  const auto runOnce = [&](std::size_t k) {
    sim::Scenario faulted = scenario;
    faulted.faults.push_back({swept.op, k, swept.result});
    sim::SetUpWorld(faulted, registry);
    loaderPath = LoaderPath(faulted);
    run = sim::CallDriver(faulted, driver);
  };
  const auto check = [&](std::size_t k) {
    SCOPED_TRACE(std::string(swept.op) + " failing at call " + std::to_string(k));
    const std::vector<hostos::Call>& calls = hostos::Calls();
    const std::size_t failed = testsupport::FailedCall(calls);
    if (failed >= run.exportAt && failed < run.teardownAt) {
      EXPECT_EQ(!run.result.has_value(),
                swept.failsExport({calls, failed, run.exportAt, loaderPath}))
          << hostos::Describe(calls[failed]);
    }
    EXPECT_EQ(hostos::Heap().liveBlocks, 0u);
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
    EXPECT_TRUE(hostos::LiveDevices().empty()) << "a started device was not stopped";
    EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
    if (!swept.clientMayStay) {
      EXPECT_TRUE(hostos::RegisteredClients().empty());
    }
  };
  return testsupport::ForEachFailurePoint(runOnce, check);
}

class ExampleSweepTest : public ::testing::TestWithParam<SweptOperation> {};

TEST_P(ExampleSweepTest, EveryFailurePointInEveryExampleEndsCleanly) {
  const SweptOperation& swept = GetParam();
  sim::DriverLibrary driver(VEXAMF_TRACED_LIBRARY);
  const std::vector<std::string> scenarios = ExampleScenarios();
  ASSERT_FALSE(scenarios.empty());
  std::size_t points = 0;
  for (const std::string& file : scenarios) {
    SCOPED_TRACE(file);
    sim::Scenario scenario = sim::LoadScenarioFile(file);
    const sim::ImportedRegistry registry =
        sim::ParseRegistryFiles(scenario.registry, scenario.defines);
    scenario.deinit = true;
    if (swept.needsRefusedRegistration) scenario.refuseRegistration = 1167;
    const std::string name = std::filesystem::path(file).parent_path().filename().string();
    const std::size_t reached = Sweep(swept, scenario, registry, driver);
    std::cout << "[ sweep    ] " << name << " " << sim::ModeName(scenario.mode) << " " << swept.op
              << ": " << reached << " failure points\n";
    points += reached;
    if (scenario.mode != sim::Mode::Enum) {
      // The same card's device key through Enum, whose activate operation is a plain start.
      sim::SetUpWorld(scenario, registry);
      sim::Scenario enumerated = scenario;
      enumerated.mode = sim::Mode::Enum;
      enumerated.key = LoaderPath(scenario);
      const std::size_t enumReached = Sweep(swept, enumerated, registry, driver);
      std::cout << "[ sweep    ] " << name << " enum " << swept.op << ": " << enumReached
                << " failure points\n";
      points += enumReached;
    }
  }
  EXPECT_GT(points, 0u) << "no example reaches " << swept.op;
}

std::string OperationName(const ::testing::TestParamInfo<SweptOperation>& row) {
  return row.param.op;
}

INSTANTIATE_TEST_SUITE_P(Operations, ExampleSweepTest,
                         ::testing::ValuesIn(testsupport::SweptOperations()), OperationName);

}  // namespace
