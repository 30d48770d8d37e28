// Countdown fault sweep over the richest card: each platform operation fails at its first call,
// then its second, and so on until a run no longer reaches the k-th call. Every run must finish,
// leave nothing behind after Deinit, and end as the failure tables allow.
#include <gmock/gmock.h>

#include <functional>

#include "tests/e2e/card_scenario.h"
#include "tests/e2e/driver_library.h"
#include "tests/support/host_fixture.h"

namespace {

// Whether a failure of this call makes Init return null: only a failure before the loader's first
// enumeration does (the active key, "Key", the device key, its query, the list's block).
using FailsInit = std::function<bool(const std::vector<hostos::Call>& calls, std::size_t failed)>;

bool Never(const std::vector<hostos::Call>&, std::size_t) { return false; }

struct SweptOperation {
  const char* op;
  std::uint64_t result;  // what the failing call returns
  FailsInit failsInit;
  // A refused deregistration leaves the client with Card Services: nothing the driver can undo.
  bool clientMayStay = false;
  bool refuseRegistration = false;  // the scenario variant that reaches the operation
};

const SweptOperation kSwept[] = {
    {"AllocBlock", 0,
     [](const auto& calls, std::size_t failed) {
       return failed > 0 && calls[failed - 1].op == "QueryKeyInfo";  // the activation list
     }},
    {"RegOpenKeyEx", 2,
     [](const auto& calls, std::size_t failed) {
       return failed == 0 || calls[failed].Text("name") == e2e::kDeviceKey;
     }},
    {"RegQueryValueEx", 31,
     [](const auto& calls, std::size_t failed) { return calls[failed].Text("name") == "Key"; }},
    {"QueryKeyInfo", 31, [](const auto&, std::size_t) { return true; }},
    {"EnumSubkey", 31, Never},
    {"CloseKey", 6, Never},
    {"OpenOwnDriverKey", 0, Never},
    {"LoadModule", 0, Never},
    {"LoadDriverModule", 0, Never},
    {"FindEntry", 0, Never},
    {"FreeModule", 0, Never},
    {"StartDeviceWithParams", 0, Never},
    {"StopDevice", 0, Never},
    {"WaitMs", 1, Never},
    {"LastErrorCode", 5, Never, false, true},
    {"CardRegisterClient", 0, Never},
    {"CardAccessConfigurationRegister", 1, Never},
    {"CardDeregisterClient", 1, Never, true},
    {"FreeBlock", 1, Never},
};

void PrintTo(const SweptOperation& swept, std::ostream* out) { *out << swept.op; }

class FaultSweepTest : public testsupport::HostTest,
                       public ::testing::WithParamInterface<SweptOperation> {};

TEST_P(FaultSweepTest, EveryFailurePointEndsCleanlyWithAnAllowedOutcome) {
  const SweptOperation& swept = GetParam();
  e2e::DriverLibrary& driver = e2e::Traced();
  std::size_t points = 0;
  for (std::size_t k = 1;; ++k) {
    SCOPED_TRACE(std::string(swept.op) + " failing at call " + std::to_string(k));
    hostos::Reset();
    e2e::BuildCard();
    if (swept.refuseRegistration) hostos::SetCardServices({true, {}, 1167});
    hostos::FailAt(swept.op, k, swept.result);
    ActivationList* list = driver.init(e2e::kActiveKey16);
    const std::size_t initCalls = hostos::Calls().size();
    const std::size_t keysAfterInit = hostos::OpenKeyCount();
    const std::size_t blocksAfterInit = hostos::Heap().liveBlocks;
    const bool clientsAfterInit = hostos::RegisteredClients().empty();
    driver.deinit(list);
    if (!hostos::FaultFired()) break;
    ++points;

    const std::vector<hostos::Call>& calls = hostos::Calls();
    std::size_t failed = 0;
    while (!calls[failed].injected) ++failed;
    if (failed < initCalls) {
      EXPECT_EQ(list == nullptr, swept.failsInit(calls, failed)) << hostos::Describe(calls[failed]);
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
  }
  EXPECT_GT(points, 0u) << "the scenario never calls " << swept.op;
  RecordProperty("failure_points", static_cast<int>(points));
}

std::string OperationName(const ::testing::TestParamInfo<SweptOperation>& row) { return row.param.op; }

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweepTest, ::testing::ValuesIn(kSwept), OperationName);

}  // namespace
