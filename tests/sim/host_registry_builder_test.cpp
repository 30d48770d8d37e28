// The emulated registry and the warnings' model built while the files are read against the same
// ops applied or modelled after them: the same keys in the same order, the same values, each from
// the same line, for files followed in line, on the worker thread, with the ops' list moving
// under it, one file after another, and a large file read in pieces at once; a file with an error
// leaves nothing to take.
#include "sim/input/host_registry_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/diagnostics/input_error.h"
#include "sim/diagnostics/registry_model.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/registry_import.h"
#include "sim/input/host_registry_sink.h"
#include "sim/input/registry_model_builder.h"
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

// A file large enough to be read in pieces at once (regfile::Options::Split), and the same with a
// directive late in it, which has it read whole after its first piece.
std::string InPieces() {
  const std::string text = ManyKeys(60000);
  return text.size() >= regfile::Options{}.split.minBytes ? text : std::string("too small");
}
std::string InPiecesThenWhole() {
  const std::string more = ManyKeys(20000);
  return ManyKeys(40000) + "#define LATE 1\n" + more.substr(more.find('\n') + 1);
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

// Every key of the model below `key`, depth first in creation order, with where it was made and
// each value's type, bytes and line.
std::string Dump(const sim::RegistryModel& model, const std::string& key) {
  std::string out;
  std::vector<const sim::ModelKey*> pending;
  if (const sim::ModelKey* found = model.Find(key)) pending.push_back(found);
  while (!pending.empty()) {
    const sim::ModelKey* at = pending.back();
    pending.pop_back();
    out += "[" + sim::RegistryModel::Path(*at) + "]@" + regfile::Where(at->where());
    for (const sim::ModelValue& value : at->values) {
      out += " " + std::string(value.name) + "=" + std::to_string(value.type) + ":" +
             hostos::Hex(hostos::Bytes(value.data().begin(), value.data().end())) + "@" +
             regfile::Where(value.where());
    }
    out += "\n";
    const std::vector<const sim::ModelKey*> children = model.Children(*at);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

using Modelled = Built;

TEST_P(Modelled, IsTheModelOfTheOpsMadeAfterwards) {
  ScratchDir dir;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < GetParam().files.size(); ++i) {
    paths.push_back((dir.Path() / ("f" + std::to_string(i) + ".reg")).string());
    WriteFile(paths.back(), GetParam().files[i]);
  }
  // Scopes with keys below them, one inside another, one written in another case and one the
  // files never name.
  const std::vector<std::string> scopes = {"drivers\\bench", "Drivers\\Bench\\P3", "Dense",
                                           "Nowhere"};
  sim::ImportSettings settings;
  settings.buildInHost = GetParam().files.size() != 1;  // alone and beside the registry's builder
  settings.modelScopes = scopes;
  const sim::ImportedRegistry registry = sim::ParseRegistryFiles(paths, {}, settings);
  EXPECT_FALSE(registry.TakeModel({"Drivers\\Bench"})) << "a model of other scopes";
  std::optional<sim::RegistryModel> followed = registry.TakeModel(scopes);
  ASSERT_TRUE(followed);
  EXPECT_FALSE(registry.TakeModel(scopes)) << "a model is taken once";

  const sim::RegistryModel after(registry.ops, scopes);
  std::string all;
  for (const char* key : {"", "Drivers\\Bench\\P3", "Dense", "Nowhere"}) {
    EXPECT_EQ(Dump(*followed, key), Dump(after, key)) << key;
    all += Dump(after, key);
  }
  EXPECT_NE(all.find("=4:0"), std::string::npos) << "values are modelled:\n" << all;
  hostos::Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Modelled,
    testing::Values(BuildCase{"in_line", {ManyKeys(20)}},
                    BuildCase{"on_the_worker", {ManyKeys(3000)}},
                    BuildCase{"list_moving", {DenseOps(20000)}},
                    BuildCase{"file_after_file", {ManyKeys(2000), ManyKeys(30), ManyKeys(1500)}},
                    BuildCase{"in_pieces", {InPieces(), ManyKeys(30)}},
                    BuildCase{"in_pieces_then_whole", {InPiecesThenWhole()}}),
    [](const testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, Built,
    testing::Values(BuildCase{"in_line", {ManyKeys(20)}},
                    BuildCase{"on_the_worker", {ManyKeys(3000)}},
                    BuildCase{"list_moving", {DenseOps(20000)}},
                    BuildCase{"file_after_file", {ManyKeys(2000), ManyKeys(30), ManyKeys(1500)}},
                    BuildCase{"in_pieces", {InPieces(), ManyKeys(30)}},
                    BuildCase{"in_pieces_then_whole", {InPiecesThenWhole()}}),
    [](const testing::TestParamInfo<BuildCase>& param) { return std::string(param.param.name); });

// The sink finds the key and the names set last by their texts' addresses: against the same ops
// applied call by call through the registry's paths, for a key deleted while it is in hand and set
// again, a key made again after its parent went, names in another case, more names in turn than
// the sink keeps, and each of them in place and copied.
std::string Tricky() {
  std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"v\"=dword:1\n\"V\"=dword:2\n";
  text += "[-HKEY_LOCAL_MACHINE\\A\\B]\n[HKEY_LOCAL_MACHINE\\A\\B]\n\"w\"=hex:7f";
  for (int i = 1; i < 40; ++i) text += ",7f";  // past a value's inline room
  text += "\n";
  for (int key = 0; key < 3; ++key) {
    text += "[HKEY_LOCAL_MACHINE\\A\\C" + std::to_string(key) + "]\n";
    for (std::size_t name = 0; name < 20; ++name) {
      text += "\"N" + std::to_string(name) + "\"=\"" + std::string(name, 'x') + "\"\n";
    }
  }
  text += "[-HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\A\\C1]\n\"n3\"=dword:3\n\"N3\"=dword:5\n\"x\"=-\n";
  return text;
}

struct PathCalls : regfile::Sink {
  void CreateKey(std::string_view key) override { hostos::CreateKey(key); }
  void DeleteKey(std::string_view key) override { hostos::DeleteKey(key); }
  void SetValue(std::string_view key, std::string_view name, std::uint32_t type,
                const regfile::ValueData& data) override {
    hostos::SetValue(key, name, type, data.data(), data.size());
  }
  void DeleteValue(std::string_view key, std::string_view name) override {
    hostos::DeleteValue(key, name);
  }
};

TEST(Sink, MakesTheRegistryTheCallsByPathMake) {
  const regfile::Result parsed = regfile::ParseText(Tricky(), "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  hostos::Reset();
  PathCalls calls;
  regfile::Apply(parsed.ops, calls);
  const std::string expected = Dump(parsed.ops);
  ASSERT_NE(expected.find("[A\\C1] N3=4:05000000"), std::string::npos) << expected;
  ASSERT_EQ(expected.find("C0"), std::string::npos) << expected;
  for (const bool inPlace : {false, true}) {
    hostos::Reset();
    {
      sim::HostRegistrySink sink(inPlace);
      regfile::Apply(parsed.ops, sink);
    }
    EXPECT_EQ(Dump(parsed.ops), expected) << (inPlace ? "in place" : "copied");
  }
  hostos::Reset();
}

TEST(BuiltWithAnError, LeavesNoRegistryToTake) {
  ScratchDir dir;
  const std::string good = (dir.Path() / "good.reg").string();
  const std::string bad = (dir.Path() / "bad.reg").string();
  WriteFile(good, ManyKeys(2000));
  WriteFile(bad, ManyKeys(1000) + "\"Orphan\"=dword:zz\n" + ManyKeys(500));
  sim::ImportSettings settings;
  settings.buildInHost = true;
  settings.modelScopes = {"Drivers"};
  EXPECT_THROW(sim::ParseRegistryFiles({good, bad}, {}, settings), sim::InputError);
  hostos::Reset();
}

TEST(ModelledWithAnError, LeavesNoModelToTake) {
  sim::ImportedRegistry registry;
  registry.modelBuilder = std::make_shared<sim::RegistryModelBuilder>(
      std::vector<std::string>{"Drivers"});
  const regfile::Options options = [&registry] {
    regfile::Options o;
    o.follower = &registry.modelBuilder->Follower();
    return o;
  }();
  regfile::Result good = regfile::ParseText(ManyKeys(2000), "good.reg", "/nonexistent", options);
  ASSERT_TRUE(good.errors.empty());
  const regfile::Result bad = regfile::ParseText(
      ManyKeys(1000) + "\"Orphan\"=dword:zz\n" + ManyKeys(500), "bad.reg", "/nonexistent", options);
  ASSERT_FALSE(bad.errors.empty());
  registry.ops = std::move(good.ops);
  EXPECT_FALSE(registry.TakeModel({"Drivers"})) << "the second file was not modelled whole";
}

}  // namespace
