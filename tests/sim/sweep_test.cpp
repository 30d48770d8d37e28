// vexamf-sim sweep: every failure point of the scenario's own run is run once, each run lands in
// exactly one outcome group, and runs that leave something behind are named and give exit 4.
// In-process for the bookkeeping, through the program for the reports and exit codes.
#include "sim/sweep/sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/host/host_os.h"
#include "sim/input/registry_import.h"
#include "sim/run/run.h"
#include "sim/input/scenario_file.h"
#include "sim/report/sweep_report.h"
#include "sim_process.h"

namespace {

namespace fs = std::filesystem;

// Loaded on first use and then shared by the tests that run the driver in this process.
const sim::DriverLibrary& Driver() {
  static const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  return driver;
}

// The scenario is loaded from the source directory, because its path is relative to it, and the
// working directory is put back afterwards. The registry paths are then made absolute, since the
// tests parse those files later, from wherever they were started: "examples/x/card.reg" gets the
// source directory in front.
sim::Scenario Example(const std::string& name) {
  const fs::path old = fs::current_path();
  fs::current_path(VEXAMF_SOURCE_DIR);
  sim::Scenario scenario = sim::LoadScenarioFile("examples/" + name + "/scenario.toml");
  fs::current_path(old);
  for (std::string& file : scenario.registry) file = std::string(VEXAMF_SOURCE_DIR) + "/" + file;
  return scenario;
}

// The calls the scenario's own run makes of each operation.
std::map<std::string, std::size_t> CallCounts(const sim::Scenario& scenario,
                                              const sim::ImportedRegistry& registry,
                                              const std::vector<std::string>& ops) {
  // The order matters: set up the world, run the driver, read the counts, and only then reset.
  sim::SetUpWorld(scenario, registry);
  sim::CallDriver(scenario, Driver());
  std::map<std::string, std::size_t> counts;
  for (const std::string& op : ops) counts[op] = hostos::CallCount(op);
  hostos::Reset();
  return counts;
}

// Checks the sweep against an independent run of the same scenario: the points are collected by
// operation, then compared with how often that run called each one.
TEST(Sweep, RunsEachReachedFailurePointOnceAndGroupsEveryRun) {
  for (const std::string name : {"modem-lan", "platform-image"}) {
    SCOPED_TRACE(name);
    const sim::Scenario scenario = Example(name);
    const sim::ImportedRegistry registry =
        sim::ParseRegistryFiles(scenario.registry, scenario.defines);
    // The vector is spelled out because Sweep also accepts a SweepOptions, and a bare {} would not
    // say which is meant.
    const sim::SweepResult sweep =
        sim::Sweep(scenario, registry, Driver(), std::vector<std::string>{});

    ASSERT_FALSE(sweep.runs.empty());
    EXPECT_FALSE(sweep.runs[0].point) << "the scenario as given comes first";
    std::map<std::string, std::set<std::size_t>> points;
    // Starts at 1 because run 0 has no failure point to look at.
    for (std::size_t i = 1; i < sweep.runs.size(); ++i) {
      ASSERT_TRUE(sweep.runs[i].point);
      const sim::FailurePoint& point = *sweep.runs[i].point;
      // insert() reports false for a value already in the set, so a point that was run twice fails
      // here.
      EXPECT_TRUE(points[point.op].insert(point.at).second) << point.op << " " << point.at;
      EXPECT_EQ(point.result, sim::UsualFailure(point.op));
    }
    // With duplicates ruled out above, the set's size is the number of distinct points: an
    // operation called three times must have three.
    for (const auto& [op, count] : CallCounts(scenario, registry, sweep.ops)) {
      EXPECT_EQ(points[op].size(), count) << op << ": every call the run made, once";
      EXPECT_GT(count, 0u) << op << " is listed but was never reached";
    }
    EXPECT_TRUE(points.count("AllocBlock") && points.count("CardRegisterClient"))
        << "platform operations and Card Services entries alike";

    // Tallies how often each run is listed. A 0 would be a run that was lost and a 2 one that sits
    // in two groups; both lower the count of ones below the number of runs.
    std::vector<int> seen(sweep.runs.size(), 0);
    for (const sim::OutcomeGroup& group : sweep.groups) {
      for (std::size_t run : group.runs) ++seen[run];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()))
        << "each run in exactly one group";
    // Reports rely on this order: the first group is the one that holds the scenario as given.
    EXPECT_EQ(sweep.groups[0].runs[0], 0u);
    EXPECT_FALSE(sweep.LeftAnything());
  }
}

// Sweeps two operations whose failures show up in different parts of the outcome, then looks at
// what tells the groups apart.
TEST(Sweep, GroupsByChildrenParametersAndProbe) {
  const sim::Scenario scenario = Example("modem-lan");
  const sim::ImportedRegistry registry =
      sim::ParseRegistryFiles(scenario.registry, scenario.defines);
  const sim::SweepResult sweep =
      sim::Sweep(scenario, registry, Driver(), {"LoadModule", "StartDeviceWithParams"});
  // The operations are kept in the order they were asked for; the indices into groups below depend
  // on it.
  ASSERT_EQ(sweep.ops, (std::vector<std::string>{"LoadModule", "StartDeviceWithParams"}));
  // As given; Card Services not loaded (the first LoadModule); each of the two device starts
  // failing gives its own outcome.
  ASSERT_EQ(sweep.groups.size(), 4u);
  const sim::SweepOutcome& given = sweep.groups[0].outcome;
  EXPECT_EQ(given.returned, "context");
  // The sizes and optionals are asserted before they are used, so a changed outcome stops the test
  // instead of reading past the end.
  ASSERT_EQ(given.children.size(), 3u);
  ASSERT_TRUE(given.children[1].params);
  ASSERT_GE(given.children[1].params->size(), 3u);
  const sim::OutcomeParam& interfaceType = (*given.children[1].params)[2];
  EXPECT_EQ(interfaceType.name, "InterfaceType");
  // The value 8 as a 32-bit little-endian number, lowest byte first.
  EXPECT_EQ(interfaceType.data, (std::vector<std::uint8_t>{8, 0, 0, 0}));
  ASSERT_TRUE(given.probe);
  EXPECT_EQ(given.probe->cardServices, "bound");
  const sim::SweepOutcome& unbound = sweep.groups[1].outcome;
  // The children equal those of the run as given, while the probe's cardServices differs, and such
  // runs must not be merged.
  EXPECT_TRUE(unbound.children == given.children) << "the probe's failure is not the loader's";
  ASSERT_TRUE(unbound.probe);
  EXPECT_EQ(unbound.probe->cardServices, "not loaded");
  // Both groups have two children instead of three, yet they stay apart with one run each, so the
  // number of children alone does not decide the grouping.
  for (std::size_t g = 2; g < 4; ++g) {
    EXPECT_EQ(sweep.groups[g].outcome.children.size(), 2u);
    EXPECT_EQ(sweep.groups[g].runs.size(), 1u);
  }
}

// Tells apart two tallies of a run: owed still lists the client, while left, which LeftAnything()
// goes by, does not.
TEST(Sweep, AClientKeptByItsRefusedDeregistrationIsShownButNotCounted) {
  const sim::Scenario scenario = Example("modem-lan");
  const sim::ImportedRegistry registry =
      sim::ParseRegistryFiles(scenario.registry, scenario.defines);
  const sim::SweepResult sweep = sim::Sweep(scenario, registry, Driver(), {"CardDeregisterClient"});
  // The run as given and one failure point, as the driver deregisters once.
  ASSERT_EQ(sweep.runs.size(), 2u);
  EXPECT_EQ(sweep.runs[1].owed.clients, 1u);
  EXPECT_FALSE(sweep.runs[1].left.Any());
  EXPECT_FALSE(sweep.LeftAnything());
}

TEST(Sweep, EveryExampleSweepsCleanThroughTheProgram) {
  for (const std::string name : {"modem-lan", "platform-image"}) {
    const simtest::Outcome text = simtest::RunSim({"sweep", "examples/" + name + "/scenario.toml"});
    EXPECT_EQ(text.status, 0) << text.err;
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(text.out.find("\nOutcome 1: as given and "), std::string::npos) << text.out;
    // A refused deregistration keeps its client; nothing else stays.
    EXPECT_NE(
        text.out.find("\nLeft behind\n  CardDeregisterClient call 1 (gives 1): 1 registered "
                      "client, kept by the failed call itself (not counted)\n  nothing else: "),
        std::string::npos)
        << text.out;
    const simtest::Outcome json =
        simtest::RunSim({"sweep", "examples/" + name + "/scenario.toml", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["clean"], true);
    EXPECT_EQ(report["outcomes"][0]["as_given"], true);
  }
}

TEST(Sweep, ARunThatLeavesDevicesRunningIsNamedAndExitsFour) {
  // Enum without a deactivate operation: Deinit cannot stop what it started.
  const simtest::ScratchDir dir;
  // One subkey below D, which the scenario names as its key, so exactly one device is started.
  simtest::WriteFile(dir.Path() / "card.reg",
                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\D\\a]\n\"Order\"=dword:0\n\"Dll\"=\"a.dll\"\n");
  simtest::WriteFile(dir.Path() / "s.toml",
                     "registry = [\"card.reg\"]\nmode = \"enum\"\nkey = 'D'\n"
                     "[enum]\ndeactivate = false\n");
  // A single operation keeps the sweep short. The run as given already leaves the device running,
  // so exit 4 does not depend on an injected failure.
  const simtest::Outcome outcome =
      simtest::RunSim({"sweep", "s.toml", "--ops", "AllocBlock"}, dir.Path());
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  EXPECT_NE(outcome.out.find("\nLeft behind\n  the scenario as given: 1 running device\n"),
            std::string::npos)
      << outcome.out;
  // The line saying that nothing was left must not appear beside a run that left something.
  EXPECT_EQ(outcome.out.find("  nothing: "), std::string::npos);
}

// Spread over worker processes, the runs give the report one process gives, byte for byte, and
// the progress is told of every run once, in order.
TEST(Sweep, GivesTheSameReportInAnyNumberOfWorkers) {
  for (const std::string name : {"modem-lan", "platform-image"}) {
    SCOPED_TRACE(name);
    const sim::Scenario scenario = Example(name);
    const sim::ImportedRegistry registry =
        sim::ParseRegistryFiles(scenario.registry, scenario.defines);
    std::string alone;
    // One worker has to come first: its report is the baseline that the other counts are compared
    // with.
    for (const std::size_t workers : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE(workers);
      sim::SweepOptions options;
      options.workers = workers;
      std::vector<std::size_t> told;
      std::size_t total = 0;
      // Records each finished count in the order it is told, and keeps the last total given.
      options.progress = [&](std::size_t finished, std::size_t of) {
        told.push_back(finished);
        total = of;
      };
      const sim::SweepResult sweep = sim::Sweep(scenario, registry, Driver(), options);
      const std::string report = sim::SweepJsonReport(sweep).dump();
      if (workers == 1) alone = report;
      EXPECT_EQ(report, alone);
      // The total leaves out the run as given, which is not a failure point.
      ASSERT_EQ(total, sweep.runs.size() - 1);
      ASSERT_EQ(told.size(), total);
      // Exactly 1, 2, ... up to the total: a skipped, repeated or reordered step fails here.
      for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], i + 1);
    }
  }
}

// The limit must be enforced before the first failure point is run, so the progress callback,
// which would count one, has to stay silent.
TEST(Sweep, RefusesMoreFailurePointsThanItsLimitBeforeRunningAny) {
  const sim::Scenario scenario = Example("modem-lan");
  const sim::ImportedRegistry registry =
      sim::ParseRegistryFiles(scenario.registry, scenario.defines);
  sim::SweepOptions options;
  options.maxPoints = 10;
  std::size_t runs = 0;
  options.progress = [&](std::size_t, std::size_t) { ++runs; };
  try {
    sim::Sweep(scenario, registry, Driver(), options);
    // Reached only if Sweep did not throw; an exception of an unrelated type is not caught here
    // and fails the test as well.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("failure points, more than --max-points 10"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(runs, 0u);
  // The same refusal through the program becomes an error on stderr, exit 1 and an empty stdout.
  const simtest::Outcome outcome =
      simtest::RunSim({"sweep", "examples/modem-lan/scenario.toml", "--max-points", "10"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("vexamf-sim: sweep: the scenario's run reached "), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

// Progress goes to a terminal only, and is gone before the report; a pipe gets none.
TEST(Sweep, ShowsProgressOnATerminalOnly) {
  const std::string shown =
      simtest::RunSimOnTerminal({"sweep", "examples/modem-lan/scenario.toml"}, "");
  // Only the first 2000 characters are printed on failure, as the captured text holds the progress
  // and the report.
  EXPECT_NE(shown.find("sweep: 1 of "), std::string::npos) << shown.substr(0, 2000);
  // Erases to the end of the line, which is how the progress text is removed.
  EXPECT_NE(shown.find("\033[K"), std::string::npos);
  const simtest::Outcome piped = simtest::RunSim({"sweep", "examples/modem-lan/scenario.toml"});
  EXPECT_EQ(piped.err.find("failure points run"), std::string::npos) << piped.err;
}

// One valid and one misspelt name: the whole command is refused rather than the valid half being
// swept.
TEST(Sweep, OpsMustNameOperations) {
  const simtest::Outcome outcome = simtest::RunSim(
      {"sweep", "examples/modem-lan/scenario.toml", "--ops", "AllocBlock,AllocBlok"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("unknown operation 'AllocBlok'; did you mean 'AllocBlock'?"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
