// vexamf-sim as a user runs it: the whole process, from reading the registry files to the last
// line of the report (import, warnings, the run, findings, report, exit), on files these
// benchmarks write once into a temporary folder. Each figure is the process's wall time; "peak_MB"
// is its peak resident memory.
//
//   BM_Enum/SUBKEYS/LEVELS/JSON  `vexamf-sim enum FILE --key Drivers\Bench [--json]` on SUBKEYS
//                                device children whose orders take LEVELS values in turn; none
//                                of them has a "Dll", so none starts
//   BM_Start/{text,json}/SUBKEYS the same with one order and a "Dll" in every child: each starts
//   BM_StartWalk/{text,json}/SUBKEYS/LEVELS  ... and with LEVELS orders: each starts on its pass
//   BM_StartMix/{no_image,image}/SUBKEYS  a third of the children start, a third have Flags 0x4,
//                                a third name "absent.dll"; with `--image` listing scale.dll
//                                alone that third is not in the image (without, it starts too)
//   BM_ImportAndRun              `enum` over Drivers\PCMCIA of a generated 10 MB platform image
//   BM_ImportSmallKeys           the same over 10.5 MB of small keys (an "Order", a "Dll", a blob)
//   BM_Example/N                 `vexamf-sim run` on each bundled example
//
//   build/default/bench/bench_sim            # VEXAMF_BENCH_ENUM_ALL=1 adds 100,000 x 256
//
// VEXAMF_BENCH_SIM=PATH times another build's vexamf-sim (an earlier one, for a ratio).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/generated_registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vexamf-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// The file's path, written the first time it is asked for (main removes the folder at the end).
std::string File(const std::string& name, const std::function<std::string()>& contents) {
  static std::map<std::string, std::string> written;
  auto found = written.find(name);
  if (found == written.end()) {
    const fs::path path = Folder() / name;
    std::ofstream(path, std::ios::binary) << contents();
    found = written.emplace(name, path.string()).first;
  }
  return found->second;
}

struct Outcome {
  int status = -1;
  long peakKb = 0;
};

// Runs the simulator with its output thrown away, as a script reading only its exit status would.
Outcome RunSim(const std::vector<std::string>& args) {
  const char* other = std::getenv("VEXAMF_BENCH_SIM");
  std::vector<std::string> all = {other != nullptr && *other != '\0' ? other : VEXAMF_SIM_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
      outcome.status = WEXITSTATUS(status);
      outcome.peakKb = usage.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return outcome;
}

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  long peakKb = 0;
  for (auto _ : state) {
    const Outcome outcome = RunSim(args);
    if (outcome.status != 0) {
      state.SkipWithError(("vexamf-sim exited with " + std::to_string(outcome.status)).c_str());
      return;
    }
    peakKb = std::max(peakKb, outcome.peakKb);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

void EnumShapes(benchmark::internal::Benchmark* bench) {
  const char* all = std::getenv("VEXAMF_BENCH_ENUM_ALL");
  for (long subkeys : {1000, 10000, 100000}) {
    for (long levels : {1, 16, 256}) {
      if (subkeys * levels > 10000 * 256 && (all == nullptr || *all == '\0')) continue;
      for (long json : {0, 1}) bench->Args({subkeys, levels, json});
    }
  }
  bench->ArgNames({"subkeys", "levels", "json"});
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

void BM_Enum(benchmark::State& state) {
  const auto subkeys = static_cast<long>(state.range(0));
  const auto levels = static_cast<long>(state.range(1));
  const std::string file =
      File("enum-" + std::to_string(subkeys) + "x" + std::to_string(levels) + ".reg",
           [&] { return bench::EnumFile(subkeys, levels); });
  std::vector<std::string> args = {"enum", file, "--key", "Drivers\\Bench"};
  if (state.range(2) != 0) args.push_back("--json");
  Time(state, args);
  state.SetComplexityN(state.range(0) * state.range(1));
}
BENCHMARK(BM_Enum)->Apply(EnumShapes);

// Children that start. Complexity is fitted over the starts where each child is visited once,
// and over the visits where the walk passes over each child once per order; each report form and
// each image setting is a family of its own, so that each gets a fit of its own.
void StartShapes(benchmark::internal::Benchmark* bench) {
  for (long subkeys : {1000, 10000, 100000}) bench->Arg(subkeys);
  bench->ArgNames({"subkeys"});
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

void StartWalkShapes(benchmark::internal::Benchmark* bench) {
  const char* all = std::getenv("VEXAMF_BENCH_ENUM_ALL");
  for (long subkeys : {1000, 10000, 100000}) {
    for (long levels : {16, 256}) {
      if (subkeys * levels > 10000 * 256 && (all == nullptr || *all == '\0')) continue;
      bench->Args({subkeys, levels});
    }
  }
  bench->ArgNames({"subkeys", "levels"});
  bench->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}


std::vector<std::string> StartArgs(long subkeys, long levels, bench::Children children,
                                   const char* kind) {
  const std::string file =
      File(std::string(kind) + "-" + std::to_string(subkeys) + "x" + std::to_string(levels) + ".reg",
           [&] { return bench::EnumFile(subkeys, levels, children); });
  return {"enum", file, "--key", "Drivers\\Bench"};
}

void BM_Start(benchmark::State& state, bool json) {
  const auto subkeys = static_cast<long>(state.range(0));
  std::vector<std::string> args = StartArgs(subkeys, 1, bench::Children::kAllStart, "start");
  if (json) args.push_back("--json");
  Time(state, args);
  state.SetComplexityN(subkeys);
  state.counters["starts"] = static_cast<double>(subkeys);
}
BENCHMARK_CAPTURE(BM_Start, text, false)->Apply(StartShapes);
BENCHMARK_CAPTURE(BM_Start, json, true)->Apply(StartShapes);

void BM_StartWalk(benchmark::State& state, bool json) {
  const auto subkeys = static_cast<long>(state.range(0));
  const auto levels = static_cast<long>(state.range(1));
  std::vector<std::string> args = StartArgs(subkeys, levels, bench::Children::kAllStart, "start");
  if (json) args.push_back("--json");
  Time(state, args);
  state.SetComplexityN(subkeys * levels);
  state.counters["starts"] = static_cast<double>(subkeys);
}
BENCHMARK_CAPTURE(BM_StartWalk, text, false)->Apply(StartWalkShapes);
BENCHMARK_CAPTURE(BM_StartWalk, json, true)->Apply(StartWalkShapes);

void BM_StartMix(benchmark::State& state, bool image) {
  const auto subkeys = static_cast<long>(state.range(0));
  std::vector<std::string> args = StartArgs(subkeys, 1, bench::Children::kMix, "mix");
  if (image) {
    args.push_back("--image");
    args.push_back(File("image.bib", [] { return bench::ImageFile(); }));
  }
  Time(state, args);
  state.SetComplexityN(subkeys);
  // Started: the first third, and the third that names "absent.dll" unless the image leaves it out.
  const long started = (subkeys + 2) / 3 + (image ? 0 : subkeys / 3);
  state.counters["starts"] = static_cast<double>(started);
}
BENCHMARK_CAPTURE(BM_StartMix, no_image, false)->Apply(StartShapes);
BENCHMARK_CAPTURE(BM_StartMix, image, true)->Apply(StartShapes);

void BM_ImportAndRun(benchmark::State& state) {
  const std::string file = File("platform-image-10MB.reg", [] {
    return bench::PlatformImageFile(std::size_t{10} << 20);
  });
  Time(state, {"enum", file, "--key", "Drivers\\PCMCIA"});
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ImportAndRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportSmallKeys(benchmark::State& state) {
  const std::string file = File("small-keys-10.5MB.reg", [] {
    return bench::SmallKeysFile(std::size_t{21} << 19);
  });
  Time(state, {"enum", file, "--key", "Drivers\\PCMCIA"});
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_ImportSmallKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Example(benchmark::State& state, const char* name) {
  Time(state, {"run", std::string(VEXAMF_SOURCE_DIR) + "/examples/" + name + "/scenario.toml"});
}
BENCHMARK_CAPTURE(BM_Example, modem_lan, "modem-lan")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Example, platform_image, "platform-image")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
  return 0;
}
