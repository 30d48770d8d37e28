// The reports for the bundled examples, byte for byte against the files in tests/sim/golden (and
// their warnings on stderr against NAME.stderr).
// They are what a user reads, so a change to them should be one somebody looked at: after an
// intended change, run the tests with VEXAMF_UPDATE_GOLDEN=1 and review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {
namespace fs = std::filesystem;

struct GoldenCase {
  std::string name;  // the golden file under tests/sim/golden
  std::vector<std::string> args;
  int status;
};

const std::vector<GoldenCase>& Cases() {
  static const std::vector<GoldenCase> cases = {
      {"modem-lan.txt", {"run", "examples/modem-lan/scenario.toml"}, 0},
      {"modem-lan.json", {"run", "examples/modem-lan/scenario.toml", "--json"}, 0},
      {"platform-image.txt", {"run", "examples/platform-image/scenario.toml"}, 0},
      {"platform-image.json", {"run", "examples/platform-image/scenario.toml", "--json"}, 0},
      {"platform-image.brief", {"run", "examples/platform-image/scenario.toml", "--brief"}, 0},
      // The shipped fragment as it was: "Prefix" without Flags 0x8, so the card's driver does
      // not start and nothing else runs.
      {"vexamf-prefix.brief",
       {"insert", "tests/sim/golden/vexamf-prefix.reg", "--card", "Drivers\\PCMCIA\\VexaModemLan",
        "--brief"},
       3},
      // The same card through Enum, with a start refused, a child library missing and no
      // deactivate operation, so the teardown stops nothing.
      {"modem-lan-enum.txt",
       {"enum", "examples/modem-lan/card.reg", "--key", "Drivers\\PCMCIA\\VexaModemLan",
        "--fail-start", "Drivers\\PCMCIA\\VexaModemLan\\Modem", "--absent-module", "vexapwr.dll",
        "--no-deactivate"},
       0},
      // A card whose active key has lost its "Key": Init gives up before probing.
      {"no-device-key.txt",
       {"init", "examples/modem-lan/card.reg", "--active-key", "Drivers\\PCMCIA\\VexaModemLan"},
       3},
  };
  return cases;
}

// The card driver's context is its list's address in the emulated heap, which follows the sizes
// of the blocks before it; a 32-bit build's are smaller (a ChildParam is 16 bytes there). On such
// a target the golden's address stands in for the one the run gave; every other byte is compared.
std::string AsOnA64BitHost(std::string out, const std::string& golden) {
  if (sizeof(void*) == 8) return out;
  static const std::regex context(R"re((Init returned |"init_result": ")(0x1[0-9a-f]{5}))re");
  std::smatch got;
  std::smatch want;
  if (!std::regex_search(out, got, context) || !std::regex_search(golden, want, context)) {
    return out;
  }
  const std::string from = got[2].str();
  const std::string to = want[2].str();
  for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) {
    out.replace(at, from.size(), to);
  }
  return out;
}

class GoldenReport : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReport, MatchesTheCheckedInReport) {
  const GoldenCase& golden = GetParam();
  const simtest::Outcome outcome = simtest::RunSim(golden.args);
  EXPECT_EQ(outcome.status, golden.status);
  const fs::path file = fs::path(VEXAMF_SOURCE_DIR) / "tests/sim/golden" / golden.name;
  // The warnings on stderr, where a run gives any: NAME.stderr beside the report.
  const fs::path errFile = fs::path(file.string() + ".stderr");
  const char* update = std::getenv("VEXAMF_UPDATE_GOLDEN");
  if (update != nullptr && *update != '\0') {
    simtest::WriteFile(file, outcome.out);
    if (outcome.err.empty()) {
      fs::remove(errFile);
    } else {
      simtest::WriteFile(errFile, outcome.err);
    }
    GTEST_SKIP() << "rewrote " << file;
  }
  ASSERT_TRUE(fs::exists(file)) << file << " is missing; run with VEXAMF_UPDATE_GOLDEN=1";
  const std::string expected = simtest::ReadFile(file);
  EXPECT_EQ(AsOnA64BitHost(outcome.out, expected), expected) << "the report differs from " << file;
  EXPECT_EQ(outcome.err, fs::exists(errFile) ? simtest::ReadFile(errFile) : std::string())
      << "stderr differs from " << errFile;
}

// Host addresses differ from run to run (address-space layout randomisation): a report that
// showed one would differ here. The call log is the likeliest place, so it is included.
TEST_P(GoldenReport, TwoRunsGiveTheSameBytesCallLogIncluded) {
  for (const char* extra : {"--calls", "--json"}) {
    std::vector<std::string> args = GetParam().args;
    // --brief is a report of its own, without a call log: the two runs in full instead.
    args.erase(std::remove(args.begin(), args.end(), "--brief"), args.end());
    args.push_back("--calls");
    if (std::string(extra) == "--json") args.push_back(extra);
    const simtest::Outcome first = simtest::RunSim(args);
    const simtest::Outcome second = simtest::RunSim(args);
    EXPECT_EQ(first.status, GetParam().status);
    EXPECT_EQ(first.out, second.out) << "with " << extra;
    EXPECT_EQ(first.err, second.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenReport, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& row) {
                           std::string name;
                           for (char c : row.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
