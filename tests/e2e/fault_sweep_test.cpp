// Countdown fault sweep over the richest card: each platform operation fails at its first call,
// then its second, and so on until a run no longer reaches the k-th call. Every run must finish,
// leave nothing behind after Deinit, and end as the failure tables allow.
#include <gmock/gmock.h>

#include "tests/e2e/card_scenario.h"
#include "tests/e2e/driver_library.h"
#include "tests/support/fault_table.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::SweptOperation;

class FaultSweepTest : public testsupport::HostTest,
                       public ::testing::WithParamInterface<SweptOperation> {};

TEST_P(FaultSweepTest, EveryFailurePointEndsCleanlyWithAnAllowedOutcome) {
  const SweptOperation& swept = GetParam();
  e2e::DriverLibrary& driver = e2e::Traced();
  std::size_t initStart = 0;
  ActivationList* list = nullptr;
  std::size_t initCalls = 0;
  std::size_t keysAfterInit = 0;
  std::size_t blocksAfterInit = 0;
  bool clientsAfterInit = false;
  const auto run = [&](std::size_t k) {
    hostos::Reset();
    e2e::BuildCard();
    if (swept.needsRefusedRegistration) hostos::SetCardServices({true, {}, 1167});
    hostos::FailAt(swept.op, k, swept.result);
    driver.dllEntry(reinterpret_cast<ModuleHandle>(driver.handle), 1, nullptr);
    initStart = hostos::Calls().size();
    list = driver.init(e2e::kActiveKey16);
    initCalls = hostos::Calls().size();
    keysAfterInit = hostos::OpenKeyCount();
    blocksAfterInit = hostos::Heap().liveBlocks;
    clientsAfterInit = hostos::RegisteredClients().empty();
    driver.deinit(list);
  };
  const auto check = [&](std::size_t k) {
    SCOPED_TRACE(std::string(swept.op) + " failing at call " + std::to_string(k));
    const std::vector<hostos::Call>& calls = hostos::Calls();
    const std::size_t failed = testsupport::FailedCall(calls);
    if (failed < initCalls) {
      EXPECT_EQ(list == nullptr, swept.failsExport({calls, failed, initStart, e2e::kDeviceKey}))
          << hostos::Describe(calls[failed]);
    }
    EXPECT_EQ(keysAfterInit, 0u) << "after Init";
    EXPECT_EQ(blocksAfterInit, list == nullptr ? 0u : 1u) << "after Init";
    EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
    if (!swept.clientMayStay) {
      EXPECT_TRUE(clientsAfterInit);
    }
    EXPECT_EQ(hostos::Heap().liveBlocks, 0u) << "after Deinit";
    EXPECT_EQ(hostos::OpenKeyCount(), 0u) << "after Deinit";
    EXPECT_TRUE(hostos::LiveDevices().empty()) << "a started device was not stopped";
  };
  const std::size_t points = testsupport::ForEachFailurePoint(run, check);
  // Enum's own activate operation is not Init's: StartDevice is reached only through Enum.
  if (std::string(swept.op) != "StartDevice") {
    EXPECT_GT(points, 0u) << "the scenario never calls " << swept.op;
  }
  RecordProperty("failure_points", static_cast<int>(points));
}

std::string OperationName(const ::testing::TestParamInfo<SweptOperation>& row) {
  return row.param.op;
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest,
                         ::testing::ValuesIn(testsupport::SweptOperations()), OperationName);

}  // namespace
