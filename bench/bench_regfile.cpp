// Import speed of the registry-file importer on a generated 10 MB file, parsed from memory.
// Goal: at least 100 MB/s in the default (RelWithDebInfo) build.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "bench/generated_registry.h"
#include "sim/input/regfile/regfile.h"

namespace {

constexpr std::size_t kTargetBytes = std::size_t{10} << 20;

std::string ToUtf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  out.reserve(2 * ascii.size() + 2);
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

const std::string& Utf8File() {
  static const std::string text = bench::PlatformImageFile(kTargetBytes);
  return text;
}

const std::string& Utf16File() {
  static const std::string text = ToUtf16Le(Utf8File());
  return text;
}

// The simulator parses its files once and holds the result until it exits: so here every
// Result is kept until the run is over, and each parse starts from memory nothing was freed
// into. (BM_ImportAndFree shows the cost with the Result freed again at once.)
void Run(benchmark::State& state, const std::string& bytes, bool keep) {
  const regfile::Options options;
  std::vector<regfile::Result> kept;
  std::size_t ops = 0;
  for (auto _ : state) {
    regfile::Result result = regfile::ParseText(bytes, "bench.reg", "/nonexistent", options);
    if (!result.errors.empty()) {
      state.SkipWithError(result.errors.front().Text().c_str());
      return;
    }
    ops = result.ops.size();
    benchmark::DoNotOptimize(result);
    if (keep) kept.push_back(std::move(result));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["ops"] = static_cast<double>(ops);
}

void BM_ImportUtf8(benchmark::State& state) { Run(state, Utf8File(), true); }
void BM_ImportUtf16(benchmark::State& state) { Run(state, Utf16File(), true); }
void BM_ImportAndFree(benchmark::State& state) { Run(state, Utf8File(), false); }

BENCHMARK(BM_ImportUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
