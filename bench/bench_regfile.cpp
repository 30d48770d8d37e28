// Import speed of the registry-file importer on a generated 10 MB file, parsed from memory.
// Goal: at least 100 MB/s in the default (RelWithDebInfo) build.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sim/regfile/regfile.h"

namespace {

constexpr std::size_t kTargetBytes = std::size_t{10} << 20;

// A platform-image-like file: driver keys with strings, numbers, multi-strings, comments and
// binary values wrapped at 80 columns the way desktop tools export them.
std::string MakeRegistryFile() {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  char line[160];
  for (int k = 0; text.size() < kTargetBytes; ++k) {
    std::snprintf(line, sizeof line,
                  "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Vendor_%04x\\Card%d]\r\n", k % 4096, k);
    text += line;
    text += "; generated driver entry\r\n";
    std::snprintf(line, sizeof line, "\"Dll\"=\"card%d.dll\"\r\n\"Prefix\"=\"COM\"\r\n", k);
    text += line;
    std::snprintf(line, sizeof line, "\"Order\"=dword:%08x\r\n\"Index\"=dword:%x ; slot\r\n",
                  k & 0xFF, k % 10);
    text += line;
    text += "\"FriendlyName\"=\"PC Card \\\"two-function\\\" modem and network\"\r\n";
    text +=
        "\"IClass\"=multi_sz:\"{CC5195AC-BA49-48a0-BE17-DF6D1B0173DD}\",\"{A32942B7-920C-486b-B0E6-"
        "92A702A99B35}\"\r\n";
    text += "\"Config\"=hex:01,00,00,00,3f,00,00,00,ff,ff,00,00,10,27,00,00,00,00,00,00,02,\\\r\n";
    text += "  00,00,00,80,25,00,00,00,c2,01,00,08,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\r\n";
    text += "  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\r\n";
    text += "\"Path\"=hex(2):25,00,57,00,69,00,6e,00,64,00,69,00,72,00,25,00,00,00\r\n\r\n";
  }
  return text;
}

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
  static const std::string text = MakeRegistryFile();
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
    if (result.error) {
      state.SkipWithError(result.error->Text().c_str());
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
