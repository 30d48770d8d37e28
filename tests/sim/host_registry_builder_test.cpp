// The emulated registry built while the files are read against the same ops applied after them:
// the same keys in the same order, the same values, for files applied in line, on the worker
// thread, with the ops' list moving under it, and one file after another; a file with an error
// leaves no registry to take.
#include "sim/input/host_registry_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/diagnostics/input_error.h"
#include "sim/input/registry_import.h"
#include "sim_process.h"

namespace {

using simtest::ScratchDir;
using simtest::WriteFile;

// Every key under the root, depth first in enumeration order, with each value the ops name.
std::string Dump(const std::vector<regfile::Op>& ops) {
  std::set<std::string> names;
  for (const regfile::Op& op : ops) names.insert(op.name.str());
  std::string out;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    const std::string key = pending.back();
    pending.pop_back();
    out += "[" + key + "]";
    for (const std::string& name : names) {
      if (const auto value = hostos::GetValue(key, name)) {
        out += " " + name + "=" + std::to_string(value->type) + ":" + hostos::Hex(value->data);
      }
    }
    out += "\n";
    const std::vector<std::string> subkeys = hostos::SubkeyNames(key);
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
      pending.push_back(key.empty() ? *it : key + "\\" + *it);
    }
  }
  return out;
}

// Keys named in turn under a few parents, each with values set, set again and deleted, and some
// keys deleted and made again: the order of the ops decides the registry.
std::string ManyKeys(int keys) {
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < keys; ++i) {
    const std::string key = "Drivers\\Bench\\P" + std::to_string(i % 7) + "\\K" + std::to_string(i);
    text += "[HKEY_LOCAL_MACHINE\\" + key + "]\n\"Order\"=dword:" + std::to_string(i % 10) +
            "\n\"Dll\"=\"d" + std::to_string(i) + ".dll\"\n\"Data\"=hex:01,02,03\n";
    if (i % 5 == 0) text += "\"Order\"=dword:7\n\"Dll\"=-\n";
    if (i % 11 == 0) text += "[-HKEY_LOCAL_MACHINE\\Drivers\\Bench\\P" + std::to_string(i % 7) + "]\n";
  }
  return text;
}

// Far more ops than its size suggests (a deletion of the default value is four bytes): the list
// the parse reserved for them grows while the worker applies them.
std::string DenseOps(int ops) {
  std::string text = "[HKEY_LOCAL_MACHINE\\Dense]\n";
  for (int i = 0; i < ops; ++i) text += i % 3 == 0 ? "\"v\"=dword:1\n" : "@=-\n";
  return text;
}

struct BuildCase {
  const char* name;
  std::vector<std::string> files;
};

class Built : public testing::TestWithParam<BuildCase> {};

TEST_P(Built, IsTheRegistryTheOpsMakeWhenAppliedAfterwards) {
  ScratchDir dir;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
    paths.push_back((dir.Path() / ("f" + std::to_string(i) + ".reg")).string());
    WriteFile(paths.back(), GetParam().files[i]);
  }
  hostos::SetNumber("Stale", "left", 1);  // what the registry held before goes
  sim::ImportSettings settings;
  settings.buildInHost = true;
  const sim::ImportedRegistry registry = sim::ParseRegistryFiles(paths, {}, settings);
  ASSERT_TRUE(registry.TakeBuiltInHost());
  EXPECT_FALSE(hostos::KeyExists("Stale"));
  const std::string built = Dump(registry.ops);
  EXPECT_FALSE(registry.TakeBuiltInHost()) << "a built registry is set up once";

  hostos::Reset();
  sim::ApplyToHost(registry);
  EXPECT_EQ(built, Dump(registry.ops));
  hostos::Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Built,
    testing::Values(BuildCase{"in_line", {ManyKeys(20)}},
                    BuildCase{"on_the_worker", {ManyKeys(3000)}},
                    BuildCase{"list_moving", {DenseOps(20000)}},
                    BuildCase{"file_after_file", {ManyKeys(2000), ManyKeys(30), ManyKeys(1500)}}),
    [](const testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.name); });

TEST(BuiltWithAnError, LeavesNoRegistryToTake) {
  ScratchDir dir;
  const std::string good = (dir.Path() / "good.reg").string();
  const std::string bad = (dir.Path() / "bad.reg").string();
  WriteFile(good, ManyKeys(2000));
  WriteFile(bad, ManyKeys(1000) + "\"Orphan\"=dword:zz\n" + ManyKeys(500));
  sim::ImportSettings settings;
  settings.buildInHost = true;
  EXPECT_THROW(sim::ParseRegistryFiles({good, bad}, {}, settings), sim::InputError);
  hostos::Reset();
}

}  // namespace
