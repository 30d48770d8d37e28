// The model of the keys a run reads against the model of the whole registry: for each scope the
// same key, the same subkeys in the same order, the same values, each cited at the same place.
#include "sim/diagnostics/registry_model.h"

#include <gtest/gtest.h>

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
  std::string out = found->path + "@" + regfile::Where(found->where) + valuesOf(*found) + "\n";
  for (const sim::ModelKey* child : model.Children(*found)) {
    out += "  " + child->name + "@" + regfile::Where(child->where) + valuesOf(*child) + "\n";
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
  ASSERT_FALSE(parsed.error) << parsed.error->Text();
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
      {"a_scope_that_is_not_there", "[HKLM\\Card\\A]\n\"Order\"=dword:1\n", {"Card\\Missing"}},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Registry, ScopedModel, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScopeCase>& row) {
                           return std::string(row.param.name);
                         });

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
  findings.loader.children[0].key = "Card\\Modem";
  findings.loader.children[1].key = "Other\\Lan";
  findings.loader.notStarted.resize(1);
  findings.loader.notStarted[0].key = "Other\\Missing";
  sim::AddOrigins(findings, registry, model);
  ASSERT_TRUE(findings.loader.children[0].origin);
  EXPECT_EQ(findings.loader.children[0].origin->line, 1);
  ASSERT_TRUE(findings.loader.children[1].origin);
  EXPECT_EQ(findings.loader.children[1].origin->line, 2);
  EXPECT_FALSE(findings.loader.notStarted[0].origin);
}

}  // namespace
