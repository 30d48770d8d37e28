// enum over many subkeys spread over many orders: the driver's Enum through its host library in
// the emulated OS, and the simulator's findings from the call log that run leaves.
//
// The loader walks the key once per order in use, so the cost grows with subkeys x levels; the
// arguments are (subkeys, levels in use) and Complexity fits the time against their product.
//
//   build/default/bench/bench_enum --benchmark_filter=Enum
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/host/host_os.h"
#include "sim/analyse.h"
#include "sim/report_text.h"
#include "sim/run.h"

namespace {

const std::string kKey = "Drivers\\Bench";

sim::Scenario EnumScenario() {
  sim::Scenario scenario;
  scenario.mode = sim::Mode::Enum;
  scenario.key = kKey;
  return scenario;
}

// A fresh emulated OS holding `subkeys` device children, their orders 0 .. levels-1 in turn.
void BuildWorld(const sim::Scenario& scenario, std::int64_t subkeys, std::int64_t levels) {
  sim::SetUpWorld(scenario, sim::ImportedRegistry{});
  for (std::int64_t i = 0; i < subkeys; ++i) {
    const std::string child = kKey + "\\c" + std::to_string(i);
    hostos::SetNumber(child, "Order", static_cast<std::uint32_t>(i % levels));
  }
}

const sim::DriverLibrary& Driver() {
  static const sim::DriverLibrary driver(sim::FindDriverLibrary(""));
  return driver;
}

// 100,000 subkeys over 256 levels make about 100 million logged calls, more memory than the
// emulated OS's call log can be given on an ordinary machine: only with VEXAMF_BENCH_ENUM_ALL=1.
void Shape(benchmark::internal::Benchmark* bench) {
  const char* all = std::getenv("VEXAMF_BENCH_ENUM_ALL");
  for (std::int64_t subkeys : {1000, 10000, 100000}) {
    for (std::int64_t levels : {1, 16, 256}) {
      if (subkeys * levels > 10000 * 256 && (all == nullptr || *all == '\0')) continue;
      bench->Args({subkeys, levels});
    }
  }
  bench->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)->UseRealTime();
}

// Enum and Deinit, as `vexamf-sim enum` calls them.
void BM_Enum(benchmark::State& state) {
  const sim::Scenario scenario = EnumScenario();
  for (auto _ : state) {
    state.PauseTiming();
    BuildWorld(scenario, state.range(0), state.range(1));
    state.ResumeTiming();
    const sim::RunRecord run = sim::CallDriver(scenario, Driver());
    benchmark::DoNotOptimize(run.result);
  }
  state.SetComplexityN(state.range(0) * state.range(1));
  state.counters["calls"] = static_cast<double>(hostos::Calls().size());
  hostos::Reset();
}
BENCHMARK(BM_Enum)->Apply(Shape);

// Enum, Deinit and the findings and text report made from the call log.
void BM_EnumReport(benchmark::State& state) {
  const sim::Scenario scenario = EnumScenario();
  for (auto _ : state) {
    state.PauseTiming();
    BuildWorld(scenario, state.range(0), state.range(1));
    state.ResumeTiming();
    const sim::RunRecord run = sim::CallDriver(scenario, Driver());
    const sim::Findings findings = sim::Analyse(scenario, run);
    const std::string report = sim::TextReport(run, findings, sim::TextStyle(false));
    benchmark::DoNotOptimize(report.data());
  }
  state.SetComplexityN(state.range(0) * state.range(1));
  hostos::Reset();
}
BENCHMARK(BM_EnumReport)->Apply(Shape);

}  // namespace

BENCHMARK_MAIN();
