// Scenario files: every key of the agreed format read into the run's setup, and every kind of
// mistake stopped with the file, the line and what was expected.
#include "sim/input/scenario_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/diagnostics/input_error.h"
#include "sim_process.h"

namespace {

// Writes scenario (and an empty card.reg beside it) and reads it back.
sim::Scenario Load(const simtest::ScratchDir& dir, const std::string& scenario) {
  simtest::WriteFile(dir.Path() / "card.reg", "REGEDIT4\n");
  simtest::WriteFile(dir.Path() / "more" / "extra.reg", "REGEDIT4\n");
  simtest::WriteFile(dir.Path() / "s.toml", scenario);
  return sim::LoadScenarioFile((dir.Path() / "s.toml").string());
}

TEST(ScenarioFile, ReadsEveryKey) {
  const simtest::ScratchDir dir;
  const sim::Scenario s = Load(dir,
                               "registry = [\"card.reg\", \"more/extra.reg\"]\n"
                               "defines = [\"BSP_LAN\", \"VER=2\"]\n"
                               "mode = \"enum\"\n"
                               "key = 'Drivers\\PCMCIA\\Card'\n"
                               "deinit = false\n"
                               "real_time = true\n"
                               "[enum]\n"
                               "deactivate = false\n"
                               "[card_services]\n"
                               "present = false\n"
                               "missing_exports = [\"CardPowerOff\"]\n"
                               "refuse_registration = 31\n"
                               "[card]\n"
                               "registers = { \"0\" = 0x41, \"22\" = 255 }\n"
                               "failing_registers = [5, 16]\n"
                               "[modules.\"modem.dll\"]\n"
                               "exports = [\"ModemInit\"]\n"
                               "[modules.\"gone.dll\"]\n"
                               "present = false\n"
                               "[devices]\n"
                               "fail_start = ['Drivers\\PCMCIA\\Card\\Modem']\n"
                               "[[faults]]\n"
                               "op = \"AllocBlock\"\n"
                               "at = 3\n"
                               "[[faults]]\n"
                               "op = \"CardRegisterClient\"\n"
                               "at = 1\n"
                               "result = 7\n");
  EXPECT_EQ(s.registry, (std::vector<std::string>{(dir.Path() / "card.reg").string(),
                                                  (dir.Path() / "more/extra.reg").string()}));
  EXPECT_EQ(s.defines, (std::set<std::string>{"BSP_LAN", "VER=2"}));
  EXPECT_EQ(s.mode, sim::Mode::Enum);
  EXPECT_EQ(s.key, "Drivers\\PCMCIA\\Card");
  EXPECT_FALSE(s.deinit);
  EXPECT_TRUE(s.realTime);
  EXPECT_FALSE(s.deactivate);
  EXPECT_FALSE(s.cardServicesPresent);
  EXPECT_EQ(s.missingExports, std::vector<std::string>{"CardPowerOff"});
  EXPECT_EQ(s.refuseRegistration, 31u);
  EXPECT_EQ(s.registers, (std::map<std::uint32_t, std::uint8_t>{{0, 0x41}, {22, 255}}));
  EXPECT_EQ(s.failingRegisters, (std::vector<std::uint32_t>{5, 16}));
  ASSERT_EQ(s.modules.size(), 2u);
  EXPECT_TRUE(s.modules.at("modem.dll").present);
  EXPECT_EQ(s.modules.at("modem.dll").exports, std::vector<std::string>{"ModemInit"});
  EXPECT_FALSE(s.modules.at("gone.dll").present);
  EXPECT_FALSE(s.modules.at("gone.dll").exports.has_value()) << "no list: every entry is found";
  EXPECT_EQ(s.failStart, std::vector<std::string>{"Drivers\\PCMCIA\\Card\\Modem"});
  ASSERT_EQ(s.faults.size(), 2u);
  EXPECT_EQ(s.faults[0].op, "AllocBlock");
  EXPECT_EQ(s.faults[0].at, 3u);
  EXPECT_EQ(s.faults[0].result, 0u) << "result defaults to 0";
  EXPECT_EQ(s.faults[1].result, 7u);
}

TEST(ScenarioFile, DefaultsAreTheDeviceManagersRun) {
  const simtest::ScratchDir dir;
  const sim::Scenario s = Load(dir, "registry = [\"card.reg\"]\nkey = 'A'\n");
  EXPECT_EQ(s.mode, sim::Mode::Init);
  EXPECT_TRUE(s.deinit);
  EXPECT_FALSE(s.realTime);
  EXPECT_TRUE(s.deactivate);
  EXPECT_TRUE(s.cardServicesPresent);
  EXPECT_TRUE(s.missingExports.empty());
  EXPECT_EQ(s.refuseRegistration, 0u);
  EXPECT_TRUE(s.registers.empty());
  EXPECT_TRUE(s.modules.empty());
  EXPECT_TRUE(s.faults.empty());
}

struct BadCase {
  std::string name;
  std::string body;  // after the two lines "registry = [...]" and "key = 'A'"
  std::string message;
};

const std::vector<BadCase>& BadCases() {
  static const std::vector<BadCase> cases = {
      {"unknown_top_key", "mdoe = \"init\"\n",
       "s.toml:3: error: unknown key 'mdoe' in the scenario; did you mean 'mode'?; expected one "
       "of: registry, image, defines, mode, key, card, socket, deinit, real_time, enum, insert, "
       "card_services, modules, devices, faults, expect"},
      {"plural_key_singular", "define = [\"X\"]\n",
       "s.toml:3: error: unknown key 'define' in the scenario; did you mean 'defines'?; expected "
       "one of: registry, image, defines, mode, key, card, socket, deinit, real_time, enum, "
       "insert, card_services, modules, devices, faults, expect"},
      {"unknown_key_in_table", "[card_services]\nrefuse = 5\n",
       "s.toml:4: error: unknown key 'refuse' in [card_services]; expected one of: present, "
       "missing_exports, "
       "refuse_registration"},
      {"mode_value", "mode = \"Init\"\n",
       "s.toml:3: error: mode: expected \"insert\", \"init\" or \"enum\", found \"Init\""},
      {"bool_type", "real_time = 1\n",
       "s.toml:3: error: real_time: expected true or false, found an integer"},
      {"enum_type", "enum = true\n", "s.toml:3: error: [enum]: expected a table, found a boolean"},
      {"register_key", "[card]\nregisters = { \"0x10\" = 1 }\n",
       "s.toml:4: error: card.registers: expected a decimal register offset as key (\"0\", "
       "\"16\"), found "
       "'0x10'"},
      {"register_value", "[card]\nregisters = { \"16\" = 256 }\n",
       "s.toml:4: error: card.registers.\"16\": expected an integer from 0 to 255, found 256"},
      {"register_negative", "[card]\nfailing_registers = [-1]\n",
       "s.toml:4: error: card.failing_registers item: expected an integer from 0 to 4294967295, "
       "found -1"},
      {"missing_export_name", "[card_services]\nmissing_exports = [\"CardFoo\"]\n",
       "s.toml:4: error: card_services.missing_exports: 'CardFoo' is not one of the 26 Card "
       "Services "
       "entry points"},
      {"module_not_table", "[modules]\n\"a.dll\" = true\n",
       "s.toml:4: error: [modules.\"a.dll\"]: expected a table, found a boolean"},
      {"module_exports_type", "[modules.\"a.dll\"]\nexports = \"A\"\n",
       "s.toml:4: error: [modules.\"a.dll\"] exports: expected an array of strings, found a "
       "string"},
      {"fail_start_item", "[devices]\nfail_start = [3]\n",
       "s.toml:4: error: devices.fail_start item: expected a string, found an integer"},
      {"fault_without_at", "[[faults]]\nop = \"AllocBlock\"\n",
       "s.toml:3: error: [[faults]]: expected 'op' (an operation name) and 'at' (its k-th call, "
       "from 1)"},
      {"fault_at_zero", "[[faults]]\nop = \"AllocBlock\"\nat = 0\n",
       "s.toml:5: error: faults.at: expected an integer from 1 to 9223372036854775807, found 0"},
      {"fault_unknown_op", "[[faults]]\nop = \"AllocBlok\"\nat = 1\n",
       "s.toml:4: error: faults.op: unknown operation 'AllocBlok'; did you mean 'AllocBlock'?"},
      {"fault_op_nothing_close", "[[faults]]\nop = \"Frobnicate\"\nat = 1\n",
       "s.toml:4: error: faults.op: unknown operation 'Frobnicate'; the operations a fault can "
       "be put into: RegOpenKeyEx"},
      {"fault_result_address", "[[faults]]\nop = \"AllocBlock\"\nat = 1\nresult = 8\n",
       "s.toml:6: error: faults.result: AllocBlock returns the block the driver writes: it can "
       "only "
       "fail with 0"},
      {"toml_syntax", "deinit = \n",
       "s.toml:3:10: error: Error while parsing key-value pair: expected value, saw '\\n'"},
      {"backslash_in_basic_string", "[devices]\nfail_start = [\"Drivers\\Card\"]\n",
       "s.toml:4:24: error: Error while parsing string: unknown escape sequence '\\C'\n"
       "  fail_start = [\"Drivers\\Card\"]\n"
       "                         ^\n"
       "  hint: in a TOML basic string (\"...\") '\\' starts an escape: write the path in single "
       "quotes ('Drivers\\Active\\12') or double each '\\'"},
      {"duplicate_key", "deinit = true\ndeinit = false\n",
       "s.toml:4:10: error: Error while parsing key-value pair: cannot redefine existing boolean"},
  };
  return cases;
}

class BadScenario : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenario, NamesFileLineAndWhatWasExpected) {
  const BadCase& c = GetParam();
  const simtest::ScratchDir dir;
  try {
    Load(dir, "registry = [\"card.reg\"]\nkey = 'A'\n" + c.body);
    FAIL() << "accepted";
  } catch (const sim::InputError& error) {
    // The file as it was named, then the line; long lists of choices are compared by their start.
    const std::string text = error.what();
    const std::string directory = dir.Path().string() + "/";
    ASSERT_EQ(text.rfind(directory, 0), 0u) << text;
    EXPECT_EQ(text.substr(directory.size(), c.message.size()), c.message) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadScenario, ::testing::ValuesIn(BadCases()),
                         [](const ::testing::TestParamInfo<BadCase>& row) {
                           return row.param.name;
                         });

TEST(ScenarioFile, MissingRequiredKeysPointAtTheTop) {
  const simtest::ScratchDir dir;
  for (const auto& [body, message] : std::vector<std::pair<std::string, std::string>>{
           {"key = 'A'\n", ":1: error: expected 'registry', the list of registry files"},
           {"registry = [\"card.reg\"]\n",
            ":1: error: expected 'key', the active key (init) or the key to enumerate (enum)"},
           {"registry = []\nkey = 'A'\n",
            ":1: error: registry: expected at least one registry file"},
           {"registry = [\"none.reg\"]\nkey = 'A'\n",
            ":1: error: registry: expected a readable file, but '"}}) {
    SCOPED_TRACE(body);
    try {
      Load(dir, body);
      ADD_FAILURE() << "accepted";
    } catch (const sim::InputError& error) {
      EXPECT_NE(std::string(error.what()).find("s.toml" + message), std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
