// The model of the keys a run reads against the model of the whole registry: for each scope the
// same key, the same subkeys in the same order, the same values, each cited at the same place.
#include "sim/diagnostics/registry_model.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/findings/origins.h"
#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/regfile.h"
#include "sim/diagnostics/run_warnings.h"

namespace {

// What a run reads of `key`, as text: the key and where it was created, its values, then each
// subkey with its own values.
std::string Describe(const sim::RegistryModel& model, const std::string& key) {
  const sim::ModelKey* found = model.Find(key);
  if (found == nullptr) return "absent";
  const auto valuesOf = [](const sim::ModelKey& k) {
    std::string out;
    for (const sim::ModelValue& v : k.values) {
      out += " " + std::string(v.name) + "=" + std::to_string(v.type) + "/" +
             std::to_string(v.data().size()) + "@" + regfile::Where(v.where());
    }
    return out;
  };
  std::string out = sim::RegistryModel::Path(*found) + "@" + regfile::Where(found->where()) + valuesOf(*found) + "\n";
  for (const sim::ModelKey* child : model.Children(*found)) {
    out += "  " + std::string(child->name) + "@" + regfile::Where(child->where()) + valuesOf(*child) + "\n";
  }
  return out;
}

struct ScopeCase {
  const char* name;
  std::string text;
  std::vector<std::string> scopes;
};

class ScopedModel : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopedModel, HoldsWhatTheWholeModelHoldsForEachScope) {
  const regfile::Result parsed = regfile::ParseText(GetParam().text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  const sim::RegistryModel whole(parsed.ops);
  const sim::RegistryModel scoped(parsed.ops, GetParam().scopes);
  for (const std::string& scope : GetParam().scopes) {
    EXPECT_EQ(Describe(scoped, scope), Describe(whole, scope)) << scope;
  }
}

const std::vector<ScopeCase>& Cases() {
  static const std::vector<ScopeCase> cases = {
      {"subkeys_made_by_deeper_headers",
       "[HKLM\\Card\\Modem\\Deep]\n\"X\"=dword:1\n[HKLM\\Card\\Modem]\n\"Order\"=dword:2\n"
       "[HKLM\\Card\\Lan]\n\"Order\"=dword:1\n",
       {"Card"}},
      {"names_in_any_case",
       "[HKLM\\card]\n\"Key\"=\"x\"\n[HKLM\\CARD\\Modem]\n\"order\"=dword:1\n"
       "[HKLM\\Card\\MODEM]\n\"ORDER\"=dword:3\n",
       {"Card"}},
      {"a_key_above_deleted_and_made_again",
       "[HKLM\\Drivers\\Card\\Old]\n\"Order\"=dword:1\n[-HKLM\\Drivers]\n"
       "[HKLM\\Drivers\\Card\\New]\n\"Order\"=dword:2\n",
       {"Drivers\\Card"}},
      {"a_subkey_and_a_value_deleted",
       "[HKLM\\Card\\A]\n\"Order\"=dword:1\n\"Dll\"=\"a.dll\"\n[HKLM\\Card\\B]\n"
       "\"Order\"=dword:2\n[-HKLM\\Card\\B]\n[HKLM\\Card\\A]\n\"Dll\"=-\n[HKLM\\Card\\B]\n",
       {"Card"}},
      {"a_sibling_whose_name_begins_alike",
       "[HKLM\\Cards\\A]\n\"Order\"=dword:1\n[HKLM\\Card\\B]\n\"Order\"=dword:2\n",
       {"Card", "Cards\\A"}},
      {"one_scope_below_another",
       "[HKLM\\Drivers\\Active\\1]\n\"Key\"=\"Drivers\\\\Active\\\\1\\\\Dev\"\n"
       "[HKLM\\Drivers\\Active\\1\\Dev\\Child\\Grand]\n\"Order\"=dword:1\n"
       "[HKLM\\Drivers\\Active\\1\\Dev\\Child]\n\"Order\"=dword:5\n",
       {"Drivers\\Active\\1", "Drivers\\Active\\1\\Dev"}},
      {"the_root", "[HKLM]\n@=\"top\"\n[HKLM\\A\\B]\n\"V\"=dword:1\n[HKLM\\C]\n", {""}},
      {"keys_of_one_subkey_one_after_another",
       "[HKLM\\Card\\A\\X]\n\"V\"=dword:1\n[HKLM\\Card\\A\\Deep\\Y]\n\"W\"=dword:2\n"
       "[HKLM\\Card\\A\\Deep]\n\"Z\"=dword:3\n[HKLM\\Card\\B\\X]\n[HKLM\\Card\\a\\X\\Y]\n",
       {"Card", "Card\\A\\Deep"}},
      {"a_scope_that_is_not_there", "[HKLM\\Card\\A]\n\"Order\"=dword:1\n", {"Card\\Missing"}},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Registry, ScopedModel, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScopeCase>& row) {
                           return std::string(row.param.name);
                         });

// A key thousands of levels deep, modelled on a thread with a small stack: building, finding and
// deleting it take no stack for each level, and each level holds its own name, not its path.
TEST(DeepKey, IsModelledFoundAndDeletedOnASmallStack) {
  constexpr int kLevels = 5000;
  std::string path = "Deep";
  for (int i = 0; i < kLevels; ++i) path += "\\k";
  const std::string text = "[HKLM\\" + path + "]\n\"Dll\"=\"x.dll\"\n[-HKLM\\Deep\\k]\n[HKLM\\" +
                           path + "]\n\"Order\"=dword:1\n";
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  struct Seen {
    const std::vector<regfile::Op>* ops;
    const std::string* path;
    std::string found;  // the deepest key's path and values, as found
  } seen{&parsed.ops, &path, {}};
  const auto work = [](void* arg) -> void* {
    auto* s = static_cast<Seen*>(arg);
    const sim::RegistryModel whole(*s->ops);
    const sim::RegistryModel scoped(*s->ops, {"Deep"});
    for (const sim::RegistryModel* model : {&whole, &scoped}) {
      const sim::ModelKey* key = model->Find(*s->path);
      if (key == nullptr) {
        s->found += "absent;";
        continue;
      }
      s->found += std::to_string(sim::RegistryModel::Path(*key).size()) + ":";
      for (const sim::ModelValue& v : key->values) s->found += std::string(v.name) + ";";
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);  // the sanitizer's frames included
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, work, &seen), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The whole model has the key made again with "Order" alone; the scoped one keeps only the
  // scope's subkeys, so the deep key is not in it.
  EXPECT_EQ(seen.found, std::to_string(path.size()) + ":Order;absent;");
}

// Values set again in any case replace the first, keep its name and place, and a deleted one
// leaves the others where they were.
TEST(ModelValues, AreFoundByNameInAnyCaseAmongMany) {
  std::string text = "[HKLM\\Card]\n";
  for (int i = 0; i < 3000; ++i) text += "\"V" + std::to_string(i) + "\"=dword:1\n";
  text += "\"v7\"=dword:2\n\"V5\"=-\n\"V5\"=\"again\"\n";
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  const sim::RegistryModel model(parsed.ops);
  const sim::ModelKey* card = model.Find("CARD");
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->values.size(), 3000u);
  const sim::ModelValue* seven = sim::RegistryModel::Value(*card, "V7");
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->name, "V7");
  EXPECT_EQ(seven->data()[0], 2);
  EXPECT_EQ(&card->values[6], seven);  // "V5" deleted before it
  EXPECT_EQ(card->values[5].name, "V6");
  EXPECT_EQ(card->values.back().name, "V5");
  EXPECT_EQ(sim::RegistryModel::Value(*card, "v2999"), &card->values[2998]);
  EXPECT_EQ(sim::RegistryModel::Value(*card, "V3000"), nullptr);
}

// Past a few subkeys a key's children are found through an index: in any case, a deleted one
// gone from it while the others keep their places, and one made again found at its new place.
TEST(ModelKeys, AreFoundByNameInAnyCaseAmongMany) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "[HKLM\\Card\\K" + std::to_string(i) + "\\Sub]\n";
  text += "[-HKLM\\Card\\k5]\n[HKLM\\CARD\\k5]\n\"Order\"=dword:1\n[HKLM\\Card\\K9\\Sub\\Deep]\n";
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  const sim::RegistryModel model(parsed.ops);
  const sim::ModelKey* card = model.Find("card");
  ASSERT_NE(card, nullptr);
  const std::vector<const sim::ModelKey*> children = model.Children(*card);
  ASSERT_EQ(children.size(), 3000u);
  EXPECT_EQ(children[5]->name, "K6");
  EXPECT_EQ(children.back()->name, "k5");
  EXPECT_EQ(children.back()->where().line, 3002);
  EXPECT_EQ(model.Find("Card\\K5"), children.back());
  EXPECT_EQ(model.Find("Card\\K5\\Sub"), nullptr);
  EXPECT_EQ(model.Find("card\\k2999\\SUB")->where().line, 3000);
  EXPECT_EQ(sim::RegistryModel::Path(*model.Find("CARD\\k9\\sub\\deep")), "Card\\K9\\Sub\\Deep");
  EXPECT_EQ(model.Find("Card\\K3000"), nullptr);
}

// An active key's "Key" brings the device key it names into the model of an Init run.
TEST(ModelForRun, HoldsTheDeviceKeyTheActiveKeyNames) {
  sim::ImportedRegistry registry;
  registry.ops = regfile::ParseText(
                     "[HKLM\\Drivers\\Active\\1]\n\"Key\"=\"Card\"\n[HKLM\\Card\\Modem]\n"
                     "\"Order\"=dword:1\n[HKLM\\Other\\Modem]\n\"Order\"=dword:1\n",
                     "t.reg", "/nonexistent", {})
                     .ops;
  sim::Scenario scenario;
  scenario.mode = sim::Mode::Init;
  scenario.key = "Drivers\\Active\\1";
  const sim::RegistryModel model = sim::ModelForRun(registry, scenario);
  const sim::RegistryModel whole(registry.ops);
  EXPECT_EQ(Describe(model, "Card"), Describe(whole, "Card"));
  EXPECT_EQ(Describe(model, "Drivers\\Active\\1"), Describe(whole, "Drivers\\Active\\1"));
  EXPECT_EQ(model.Find("Other\\Modem"), nullptr);
}

// A child the run found outside the keys it was expected to read still gets its origin.
TEST(Origins, AreFoundForChildrenInsideAndOutsideTheModel) {
  sim::ImportedRegistry registry;
  registry.ops = regfile::ParseText("[HKLM\\Card\\Modem]\n[HKLM\\Other\\Lan]\n", "t.reg",
                                    "/nonexistent", {})
                     .ops;
  const sim::RegistryModel model(registry.ops, {"Card"});
  sim::Findings findings;
  findings.loader.children.resize(2);
  findings.loader.children[0].load = std::make_shared<const sim::LibraryLoad>(
      sim::LibraryLoad{"Card\\Modem", "modem.dll", "Init", "LoadModule"});
  findings.loader.children[1].load = std::make_shared<const sim::LibraryLoad>(
      sim::LibraryLoad{"Other\\Lan", "lan.dll", "Init", "LoadModule"});
  findings.loader.notStarted.resize(1);
  findings.loader.notStarted[0].key = "Other\\Missing";
  sim::AddOrigins(findings, registry, model);
  ASSERT_TRUE(findings.loader.children[0].origin);
  EXPECT_EQ(findings.loader.children[0].origin->line, 1);
  ASSERT_TRUE(findings.loader.children[1].origin);
  EXPECT_EQ(findings.loader.children[1].origin->line, 2);
  EXPECT_FALSE(findings.loader.notStarted[0].origin);
}

// A copy of the loader's view outlives the findings it was copied from: its children's origins
// are still there (the sanitizer builds stop at a read of freed memory).
TEST(Origins, StayWithACopyOfTheChildrenOnceTheFindingsAreGone) {
  sim::ImportedRegistry registry;
  registry.ops = regfile::ParseText("[HKLM\\Card\\Modem]\n[HKLM\\Card\\Lan]\n", "t.reg",
                                    "/nonexistent", {})
                     .ops;
  const sim::RegistryModel model(registry.ops, {"Card"});
  auto findings = std::make_unique<sim::Findings>();
  findings->loader.key = "Card";
  for (const char* key : {"Card\\Lan", "Card\\Modem"}) {
    findings->loader.children.emplace_back().load = std::make_shared<const sim::LibraryLoad>(
        sim::LibraryLoad{key, "lib.dll", "Init", "LoadModule"});
  }
  sim::AddOrigins(*findings, registry, model);
  const sim::LoaderView copy = findings->loader;
  findings.reset();
  ASSERT_NE(copy.children[0].origin, nullptr);
  ASSERT_NE(copy.children[1].origin, nullptr);
  EXPECT_EQ(copy.children[0].origin->line, 2);
  EXPECT_EQ(copy.children[1].origin->line, 1);
  EXPECT_EQ(copy.children[1].origin->file, "t.reg");
}

// Children and subkeys that did not start get the origin of their own key whatever order they
// come in: the order the keys were made, another, names spelt in another case, a key deeper
// down, a key deleted since.
struct OriginOrderCase {
  const char* name;
  std::vector<std::string> keys;
  std::vector<int> lines;  // each key's origin line; 0: none
};

class OriginOrderTest : public ::testing::TestWithParam<OriginOrderCase> {};

TEST_P(OriginOrderTest, EachKeyGetsItsOwnHeadersLine) {
  sim::ImportedRegistry registry;
  registry.ops = regfile::ParseText(
                     "[HKLM\\Card\\A]\n[HKLM\\Card\\B]\n[-HKLM\\Card\\B]\n[HKLM\\Card\\C]\n"
                     "[HKLM\\Card\\D]\n[HKLM\\Card\\A\\Deep]\n",
                     "t.reg", "/nonexistent", {})
                     .ops;
  const sim::RegistryModel model(registry.ops, {"Card"});
  sim::Findings findings;
  findings.loader.key = "Card";
  for (const std::string& key : GetParam().keys) {
    sim::Child& child = findings.loader.children.emplace_back();
    child.load = std::make_shared<const sim::LibraryLoad>(
        sim::LibraryLoad{key, "lib.dll", "Init", "LoadModule"});
    findings.loader.notStarted.emplace_back().key = key;
  }
  sim::AddOrigins(findings, registry, model);
  for (std::size_t i = 0; i < GetParam().keys.size(); ++i) {
    SCOPED_TRACE(GetParam().keys[i]);
    const sim::Origin* child = findings.loader.children[i].origin;
    const std::optional<sim::Origin>& skipped = findings.loader.notStarted[i].origin;
    EXPECT_EQ(child ? child->line : 0, GetParam().lines[i]);
    EXPECT_EQ(skipped ? skipped->line : 0, GetParam().lines[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OriginOrderTest,
    ::testing::Values(
        OriginOrderCase{"AsMade", {"Card\\A", "Card\\C", "Card\\D"}, {1, 4, 5}},
        OriginOrderCase{"Otherwise", {"Card\\D", "Card\\A", "Card\\C"}, {5, 1, 4}},
        OriginOrderCase{"OtherCase", {"card\\a", "Card\\c", "CARD\\D"}, {1, 4, 5}},
        OriginOrderCase{"Deeper", {"Card\\A\\Deep", "Card\\A", "Card\\C"}, {6, 1, 4}},
        OriginOrderCase{"Deleted", {"Card\\A", "Card\\B", "Card\\C"}, {1, 0, 4}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
