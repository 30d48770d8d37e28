// The host's memory running out stops the simulator with its own message and exit status: a
// block the emulated heap could not get from the host is not shown as the driver's failure, and
// memory the simulator itself cannot get is no silent abort.
#include "sim/run/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/host/host_os.h"
#include "platform/host/sanitizer.h"
#include "sim/input/regfile/regfile.h"
#include "sim/run/run.h"

namespace {

const char kCard[] =
    "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\3]\n\"Key\"=\"Drivers\\\\Card\"\n"
    "\"Sckt\"=hex:01,00\n\"RegenumParms\"=multi_sz:\"Sckt\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n\"Order\"=dword:1\n\"Dll\"=\"child.dll\"\n";

TEST(OutOfMemoryDeathTest, AHeapBlockTheHostRefusesStopsTheRunUnreported) {
  const regfile::Result parsed = regfile::ParseText(kCard, "t.reg", ".", regfile::Options{});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  const sim::ImportedRegistry registry{parsed.ops, {}, {}};
  sim::Scenario scenario;
  scenario.key = "Drivers\\Active\\3";
  const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  EXPECT_EXIT(
      {
        sim::SetUpWorld(scenario, registry);
        hostos::LimitHostHeap(0);
        sim::CallDriver(scenario, driver);
      },
      ::testing::ExitedWithCode(sim::kOutOfMemoryStatus),
      "vexamf-sim: out of memory: the host could not give the emulated heap a block of [0-9]+ "
      "bytes");
  // Without the limit the same run gets its blocks and returns.
  sim::SetUpWorld(scenario, registry);
  EXPECT_TRUE(sim::CallDriver(scenario, driver).result.has_value());
  EXPECT_EQ(hostos::Heap().hostRefusals, 0u);
  hostos::Reset();
}

TEST(OutOfMemoryDeathTest, MemoryTheSimulatorCannotGetEndsItWithAMessage) {
  if (hostos::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer's allocator reports an impossible size itself";
  }
  EXPECT_EXIT(
      {
        sim::StopOnOutOfMemory();
        // More than any address space holds, on a 32-bit target too.
        volatile std::size_t huge = std::numeric_limits<std::size_t>::max() - 4096;
        void* block = ::operator new(huge);
        std::printf("%p\n", block);
      },
      ::testing::ExitedWithCode(sim::kOutOfMemoryStatus),
      "vexamf-sim: out of memory: the host could not give the simulator the memory it needed");
}

}  // namespace
