// The findings worked out from a run, in-process: why each subkey did not start, in which pass
// and order the children started, what the probe found, and why a null result came back. Each
// case builds a small registry, runs the real driver library and reads the findings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/findings/analyse.h"
#include "sim/input/regfile/regfile.h"
#include "sim/report/json_report.h"
#include "sim/report/text_report.h"

namespace {

// The findings read from the whole call log afterwards; the same run watched as it goes, with a
// log that forgets each call, must report the same.
sim::Findings RunRegistry(const std::string& reg, const sim::Scenario& scenario) {
  // One driver library serves every call of this function: the static is built on the first call
  // and then kept.
  static const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  // The signature line goes in front here, so the cases pass keys and values alone.
  regfile::Result parsed = regfile::ParseText("REGEDIT4\n" + reg, "t.reg", ".", regfile::Options{});
  // A parse error is recorded without leaving the function, since gtest's fatal assertions need a
  // function that returns void. The run then goes on with the operations that did parse.
  if (!parsed.errors.empty()) ADD_FAILURE() << parsed.errors.front().Text();
  const sim::ImportedRegistry registry{parsed.ops, {}, {}};
  sim::SetUpWorld(scenario, registry);
  const sim::RunRecord run = sim::CallDriver(scenario, driver);
  // Analyse reads the host OS's own call log as well as the run record, so it has to come before
  // the world is set up again below. The two reports are turned into strings here for the same
  // reason.
  sim::Findings findings = sim::Analyse(scenario, run);
  const std::string report = sim::TextReport(run, findings, sim::TextStyle(false));
  const std::string json = sim::JsonReport(run, findings, false).dump();
  // The second run needs the same registry and scenario as the first, not what the first left
  // behind, or the comparison of the reports would mean nothing.
  sim::SetUpWorld(scenario, registry);
  const sim::ObservedRun observed = sim::RunObserved(scenario, driver, false);
  EXPECT_EQ(sim::TextReport(observed.run, observed.findings, sim::TextStyle(false)), report);
  EXPECT_EQ(sim::JsonReport(observed.run, observed.findings, false).dump(), json);
  // The OS is cleared before the findings are returned, so whatever the callers check must be held
  // by the findings themselves.
  hostos::Reset();
  return findings;
}

sim::Scenario EnumOf(const std::string& key) {
  sim::Scenario scenario;
  scenario.mode = sim::Mode::Enum;
  scenario.key = key;
  return scenario;
}

// One subkey that must not start. The knobs bend the scenario after EnumOf has made it and may be
// null when the registry text alone causes the failure. The reason is compared as a whole string,
// so a change of wording in the findings has to be repeated here.
struct ReasonCase {
  std::string name;
  // The name counts too: "SixteenLongName1" has 16 characters, one more than the 15 allowed, and
  // fails whatever its values are.
  std::string subkey;  // under HKLM\D
  std::string values;  // its value lines
  std::function<void(sim::Scenario&)> knobs;
  std::string reason;
  std::string code;  // its code in the JSON report
};

// The "Entry" value makes the difference between the two: a subkey that has one is started as a
// library through that export, and one without it as a device.
const std::string kLibrary = "\"Order\"=dword:0\n\"Dll\"=\"a.dll\"\n\"Entry\"=\"E\"\n";
const std::string kDevice = "\"Order\"=dword:0\n\"Dll\"=\"dev.dll\"\n";

// The table is built on the first call from kLibrary and kDevice, which stand above it in the same
// file and so are initialised before it. Flags 4 and Flags 7 both stop the load because 7 is
// 4+2+1: the bit counts, not the whole number, while the reason quotes the number as stored.
const std::vector<ReasonCase>& ReasonCases() {
  static const std::vector<ReasonCase> cases = {
      {"flags_skip", "x", kLibrary + "\"Flags\"=dword:4\n", nullptr, "Flags 0x4",
       "flags_not_loaded"},
      {"flags_skip_with_other_bits", "x", kLibrary + "\"Flags\"=dword:7\n", nullptr, "Flags 0x7",
       "flags_not_loaded"},
      {"no_dll", "x", "\"Entry\"=\"E\"\n", nullptr, "no Dll", "no_dll"},
      {"dll_too_long", "x", "\"Entry\"=\"E\"\n\"Dll\"=\"" + std::string(64, 'd') + "\"\n", nullptr,
       "Dll longer than 128 bytes", "dll_too_long"},
      {"dll_without_nul", "x",
       "\"Entry\"=\"E\"\n\"Dll\"=hex:" +
           [] {
             std::string bytes;
             // This gives 128 bytes of 0x61, the first without a comma before it. They fill the
             // limit exactly and hold no NUL. The case before this one goes over the limit
             // instead: 64 characters and a NUL take 65 * 2 = 130 bytes in UTF-16.
             for (int i = 0; i < 128; ++i) bytes += i == 0 ? "61" : ",61";
             return bytes;
           }() +
           "\n",
       nullptr, "Dll has no terminating NUL within 128 bytes", "dll_unterminated"},
      {"name_too_long", "SixteenLongName1", "\"Order\"=dword:0\n", nullptr,
       "name longer than 15 characters", "name_too_long"},
      {"library_absent", "x", kLibrary,
       [](sim::Scenario& s) { s.modules["a.dll"].present = false; },
       "library not found: a.dll (LoadDriverModule)", "library_not_found"},
      {"library_absent_loaded_as_module", "x", kLibrary + "\"Flags\"=dword:2\n",
       [](sim::Scenario& s) { s.modules["a.dll"].present = false; },
       "library not found: a.dll (LoadModule)", "library_not_found"},
      {"no_export", "x", kLibrary,
       [](sim::Scenario& s) { s.modules["a.dll"].exports = std::vector<std::string>{"Other"}; },
       "no export E in a.dll", "no_export"},
      {"start_refused", "x", kDevice, [](sim::Scenario& s) { s.failStart = {"D\\x"}; },
       "start made to fail (fail_start)", "start_failed"},
      {"start_injected", "x", kDevice,
       [](sim::Scenario& s) {
         // A fault names a call, which occurrence of it fails, and the error it fails with. The
         // error is 0 here and the reason shows no error number, only that the failure was
         // injected.
         s.faults = {{"StartDevice", 1, 0}};
       },
       "start failed (injected)", "start_failed"},
      {"device_without_dll", "x", "\"Order\"=dword:0\n", nullptr, "no Dll", "no_dll"},
      {"device_key_empty", "x", "", nullptr, "no Dll", "no_dll"},
      {"device_key_with_only_subkeys", "x", "[HKEY_LOCAL_MACHINE\\D\\x\\Sub]\n", nullptr, "no Dll",
       "no_dll"},
      {"device_dll_not_a_string", "x", "\"Dll\"=dword:1\n", nullptr, "no Dll", "no_dll"},
      {"device_not_loaded", "x", kDevice + "\"Flags\"=dword:4\n", nullptr, "Flags 0x4: not loaded",
       "flags_not_loaded"},
      {"device_library_absent", "x", kDevice,
       [](sim::Scenario& s) { s.modules["dev.dll"].present = false; },
       "library not found: dev.dll (LoadDriverModule)", "library_not_found"},
      {"device_library_absent_library_loader", "x", kDevice + "\"Flags\"=dword:2\n",
       [](sim::Scenario& s) { s.modules["dev.dll"].present = false; },
       "library not found: dev.dll (LoadModule)", "library_not_found"},
      {"device_without_prefixed_init", "x", kDevice + "\"Prefix\"=\"COM\"\n",
       [](sim::Scenario& s) { s.modules["dev.dll"].exports = std::vector<std::string>{"Init"}; },
       "no export COM_Init in dev.dll", "no_export"},
      {"device_naked_entries", "x", kDevice + "\"Prefix\"=\"COM\"\n\"Flags\"=dword:8\n",
       [](sim::Scenario& s) {
         // With Flags 8 the prefix is left off the names looked up, so the library's COM_Init does
         // not help and plain Init is reported missing. The case before this one is the reverse:
         // plain Init is there and COM_Init is wanted.
         s.modules["dev.dll"].exports = std::vector<std::string>{"COM_Init"};
       },
       "no export Init in dev.dll", "no_export"},
      {"device_without_deinit_when_required", "x", kDevice + "\"Prefix\"=\"COM\"\n",
       [](sim::Scenario& s) {
         s.modules["dev.dll"].exports = std::vector<std::string>{"COM_Init"};
         // COM_Init is exported, so the lookup gets past it, and with this setting the absent
         // COM_Deinit is enough to keep the device from starting.
         s.requireDeinit = true;
       },
       "no export COM_Deinit in dev.dll", "no_export"},
      {"device_init_returns_zero", "x", kDevice,
       [](sim::Scenario& s) { s.modules["dev.dll"].initResult = 0; }, "its init returned 0",
       "init_failed"},
      {"open_fails", "x", "\"Order\"=dword:0\n",
       [](sim::Scenario& s) {
         // The first open is that of D itself, so the second is the one that reaches the subkey.
         // Failing the first would end the run before any subkey was looked at.
         s.faults = {{"RegOpenKeyEx", 2, 5}};
       },
       "could not be opened (error 5: access denied, injected)", "open_failed"},
      {"enumeration_fails", "x", "\"Order\"=dword:0\n",
       [](sim::Scenario& s) {
         // Error 31 is a real failure of the enumeration and is reported as such; compare error
         // 259 in the last case.
         s.faults = {{"EnumSubkey", 1, 31}};
       },
       "could not be enumerated (error 31: general failure, injected)", "enumerate_failed"},
      {"load_fails", "x", kLibrary,
       [](sim::Scenario& s) {
         // The module exists here and the load call itself fails, which gives a code of its own,
         // library_load_failed, apart from library_not_found for a module that is absent.
         s.faults = {{"LoadDriverModule", 1, 0}};
       },
       "library could not be loaded: a.dll (LoadDriverModule, injected)", "library_load_failed"},
      {"lookup_fails", "x", kLibrary,
       [](sim::Scenario& s) {
         // An injected lookup failure shares the code of an export that is really missing; only
         // the reason text tells them apart.
         s.faults = {{"FindEntry", 1, 0}};
       },
       "no export E in a.dll (injected)", "no_export"},
      {"load_ended_first", "x", "\"Order\"=dword:0\n",
       [](sim::Scenario& s) {
         // Error 259 is ERROR_NO_MORE_ITEMS, the normal end of an enumeration. The loader
         // therefore takes the list as finished before it has seen x, and the finding says so
         // instead of reporting an error.
         s.faults = {{"EnumSubkey", 1, 259}};
       },
       "never enumerated: the load ended first", "not_enumerated"},
  };
  return cases;
}

class NotStartedReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(NotStartedReason, IsReadOffTheCallLog) {
  const ReasonCase& c = GetParam();
  sim::Scenario scenario = EnumOf("D");
  // Calling an empty std::function throws, and many rows have no knobs.
  if (c.knobs) c.knobs(scenario);
  const sim::Findings findings =
      RunRegistry("[HKEY_LOCAL_MACHINE\\D\\" + c.subkey + "]\n" + c.values, scenario);
  EXPECT_TRUE(findings.loader.children.empty());
  // This one is fatal because the lines below index the first element.
  ASSERT_EQ(findings.loader.notStarted.size(), 1u);
  EXPECT_EQ(findings.loader.notStarted[0].name, c.subkey);
  EXPECT_EQ(findings.loader.notStarted[0].key, "D\\" + c.subkey);
  EXPECT_EQ(findings.loader.notStarted[0].reason, c.reason);
  // The code's name is a C string, so it is compared by content and not by address.
  EXPECT_STREQ(sim::ReasonCodeName(findings.loader.notStarted[0].code), c.code.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotStartedReason, ::testing::ValuesIn(ReasonCases()),
                         [](const ::testing::TestParamInfo<ReasonCase>& row) {
                           // The row's name becomes part of the test's name, so gtest needs it to
                           // be unique and made of letters, digits and underscores.
                           return row.param.name;
                         });

// Six subkeys start in three passes: first Order 0 (c, f), then Order 7 (a, e), then b without an
// Order together with d, whose Order is 300. Within a pass they keep the order of their keys, so b
// comes before d although only d has a number.
TEST(Children, StartInPassOrderWithTheOrderAsStored) {
  const sim::Findings findings = RunRegistry(
      "[HKEY_LOCAL_MACHINE\\D\\a]\n\"Order\"=dword:7\n\"Dll\"=\"dev.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\D\\b]\n\"Dll\"=\"dev.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\D\\c]\n\"Order\"=dword:0\n\"Dll\"=\"dev.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\D\\d]\n\"Order\"=dword:12c\n\"Dll\"=\"dev.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\D\\e]\n\"Order\"=dword:7\n\"Entry\"=\"E\"\n\"Dll\"=\"lib."
      "dll\"\n\"Flags\"=dword:3\n"
      "[HKEY_LOCAL_MACHINE\\D\\f]\n\"Order\"=dword:0\n\"Entry\"=\"F\"\n\"Dll\"=\"kept.dll\"\n",
      EnumOf("D"));
  struct Expected {
    std::string name;
    int pass;
    // Empty means that the subkey stores no "Order", which must stay distinct from a stored 0.
    std::optional<std::uint64_t> order;
    bool library;
  };
  // The registry text gives d's Order in hex: 12c is 1 * 256 + 2 * 16 + 12 = 300.
  const std::vector<Expected> expected = {{"c", 1, 0, false},
                                          {"f", 1, 0, true},
                                          {"a", 2, 7, false},
                                          {"e", 2, 7, true},
                                          {"b", 3, std::nullopt, false},
                                          {"d", 3, 300, false}};
  ASSERT_EQ(findings.loader.children.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const sim::Child& child = findings.loader.children[i];
    SCOPED_TRACE(child.name);
    EXPECT_EQ(child.name, expected[i].name);
    EXPECT_EQ(child.pass, expected[i].pass);
    EXPECT_EQ(child.order, expected[i].order);
    EXPECT_EQ(child.library, expected[i].library);
    EXPECT_EQ(child.Key(), "D\\" + expected[i].name);
  }
  EXPECT_EQ(findings.loader.passes, 3);
  EXPECT_TRUE(findings.loader.notStarted.empty());
  // Position 3 is e, whose Flags 3 include the bit 2 that selects LoadModule; its library is
  // released again. Position 1 is f, which has no Flags: it goes through LoadDriverModule and
  // stays loaded, so kept.dll is the one module left at teardown.
  const sim::Child& released = findings.loader.children[3];
  EXPECT_EQ(released.Via(), "LoadModule");
  EXPECT_TRUE(released.released);
  const sim::Child& kept = findings.loader.children[1];
  EXPECT_EQ(kept.Module(), "kept.dll");
  EXPECT_EQ(kept.Entry(), "F");
  EXPECT_EQ(kept.Via(), "LoadDriverModule");
  EXPECT_FALSE(kept.released);
  EXPECT_EQ(findings.teardown.stillLoaded, std::vector<std::string>{"kept.dll"});
  // Only the devices a, b, c and d are stopped; the libraries e and f have no handle to stop.
  ASSERT_EQ(findings.teardown.stops.size(), 4u);
  EXPECT_EQ(findings.teardown.stops.front().Key(), "D\\d") << "last started, first stopped";
  EXPECT_EQ(findings.teardown.stops.back().Key(), "D\\c");
}

// Each stop of the teardown names the key its handle started, in whatever order the devices stop:
// the reverse of their starts (as Deinit stops them), their own, any other; a handle never given
// names none.
TEST(Teardown, EachStopNamesTheKeyItsHandleStartedInWhateverOrderTheyStop) {
  // The same number serves as a mark in the order lists and as the handle passed to StopDevice.
  // The real positions run from 0 to 4, so it cannot be taken for one of them.
  constexpr std::uint64_t kNeverGiven = 0x77;
  const struct {
    const char* what;
    std::vector<std::size_t> order;  // starts by position; kNeverGiven: a handle never given
  } cases[] = {{"the reverse of the starts", {4, 3, 2, 1, 0}},
               {"the order of the starts", {0, 1, 2, 3, 4}},
               {"neither", {2, 0, 4, 1, 3}},
               {"a handle never given among them", {4, 3, kNeverGiven, 1, 0, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty call log, or the starts and stops of the case before would be
    // counted with its own.
    hostos::Reset();
    // No scenario describes the modules here, so dev.dll has to be accepted as an unknown one for
    // the starts to succeed.
    hostos::SetUnknownModulesExist(true);
    std::vector<DeviceHandle> handles;
    for (int i = 0; i < 5; ++i) {
      const std::string key = "D\\k" + std::to_string(i);
      hostos::SetString(key, "Dll", "dev.dll");
      const std::u16string wide = hostos::ToUtf16(key);
      handles.push_back(StartDevice(wide.c_str(), 0));
      ASSERT_NE(handles.back(), nullptr);
    }
    // The driver is not run; the record is filled in by hand. teardownAt is the length of the call
    // log after the five starts, so it must be taken before the first StopDevice for the stops to
    // count as teardown.
    sim::RunRecord run;
    run.teardownAt = hostos::Calls().size();
    run.deinitResult = 1;
    for (const std::size_t at : c.order) {
      StopDevice(at == kNeverGiven ? reinterpret_cast<DeviceHandle>(kNeverGiven) : handles[at]);
    }
    const sim::Findings findings = sim::Analyse(EnumOf("D"), run);
    // A handle never given still counts as a stop: the last case lists six stops for five devices,
    // and its third must have an empty key.
    ASSERT_EQ(findings.teardown.stops.size(), c.order.size());
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      // For the order 2, 0, 4, 1, 3 the first stop must name D\k2 and the second D\k0: the key
      // follows the handle, not the position of the stop.
      const std::size_t at = c.order[i];
      EXPECT_EQ(findings.teardown.stops[i].Key(),
                at == kNeverGiven ? std::string() : "D\\k" + std::to_string(at))
          << "stop " << i;
    }
  }
  hostos::Reset();
}

// A child's init runs the call hook: here the first child's init removes its sibling and adds a
// new subkey, as a real child may change the key being loaded, and the findings follow the run.
TEST(Children, AChildsInitMayChangeTheKeyBeingLoaded) {
  // RunRegistry has no place for a call hook and runs everything twice, so this test sets up and
  // makes its single run itself.
  static const sim::DriverLibrary driver(VEXAMF_SIM_TEST_DRIVER);
  const regfile::Result parsed = regfile::ParseText(
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\D\\a]\n\"Order\"=dword:0\n\"Dll\"=\"dev.dll\"\n"
      "[HKEY_LOCAL_MACHINE\\D\\b]\n\"Order\"=dword:1\n\"Dll\"=\"dev.dll\"\n",
      "t.reg", ".", regfile::Options{});
  ASSERT_TRUE(parsed.errors.empty());
  const sim::Scenario scenario = EnumOf("D");
  sim::SetUpWorld(scenario, sim::ImportedRegistry{parsed.ops, {}, {}});
  std::vector<std::string> initsSeen;
  hostos::SetCallHook([&](const hostos::Call& call) {
    if (call.op != "DeviceInit") return;
    // The start is already recorded when its init is called, so the last entry is the device whose
    // init is running.
    const std::string device = hostos::Starts().back().key;
    initsSeen.push_back(device);
    // Only the first child edits the key; otherwise c's own init would make the same changes
    // again.
    if (device != "D\\a") return;
    hostos::DeleteKey("D\\b");
    // The new c takes the same Order as the deleted b, so the second pass, which would have
    // started b, finds c instead.
    hostos::SetNumber("D\\c", "Order", 1);
    hostos::SetString("D\\c", "Dll", "dev.dll");
  });
  const sim::RunRecord run = sim::CallDriver(scenario, driver);
  // The hook holds references to this test's locals and must be gone before they are.
  hostos::SetCallHook(nullptr);
  const sim::Findings findings = sim::Analyse(scenario, run);
  hostos::Reset();
  EXPECT_EQ(initsSeen, (std::vector<std::string>{"D\\a", "D\\c"}));
  ASSERT_EQ(findings.loader.children.size(), 2u);
  EXPECT_EQ(findings.loader.children[0].name, "a");
  EXPECT_EQ(findings.loader.children[1].name, "c");
  EXPECT_EQ(findings.loader.children[1].pass, 2);
}

// The active key leads to the device key Drivers\Card through "Key", and that has one child to
// load. "Size" is listed in "RegenumParms" and "InterfaceType" is stored at the device key, so the
// child's parameters come from both places.
const std::string kActive =
    "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\1]\n"
    "\"Key\"=\"Drivers\\\\Card\"\n"
    "\"Sckt\"=hex:02,01\n"
    "\"Size\"=dword:2a\n"
    "\"RegenumParms\"=multi_sz:\"Size\"\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Card]\n"
    "\"InterfaceType\"=dword:8\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\Child]\n"
    "\"Dll\"=\"dev.dll\"\n";

// The mode is left at the scenario's default, which gives an Init run.
sim::Scenario InitOf(const std::string& key) {
  sim::Scenario scenario;
  scenario.key = key;
  return scenario;
}

TEST(Probe, ReadsTheSixRegistersWithTheirLabels) {
  sim::Scenario scenario = InitOf("Drivers\\Active\\1");
  // The offsets of the second function are those of the first plus 16: 0, 5 and 6 become 16, 21
  // and 22. Register 21 is given 0x10, but its access is made to fail, so that value must not
  // appear; 0x43 from register 16 is expected in its place.
  scenario.registers = {{0, 0x41}, {5, 0xf8}, {6, 0x02}, {16, 0x43}, {21, 0x10}, {22, 0x03}};
  scenario.failingRegisters = {21};
  const sim::Findings findings = RunRegistry(kActive, scenario);
  const sim::ProbeView& probe = findings.probe;
  ASSERT_TRUE(probe.ran);
  EXPECT_EQ(probe.waitedMs, 1000u);
  EXPECT_EQ(probe.socket, "0201");
  EXPECT_TRUE(probe.loaded);
  EXPECT_TRUE(probe.missingExports.empty());
  EXPECT_EQ(probe.lookups, 26u);
  EXPECT_NE(probe.client, 0u);
  struct Register {
    std::string label;
    std::uint64_t offset, value;
    bool ok;
  };
  // The failed access leaves the byte as the access before it left it.
  const std::vector<Register> expected = {
      {"COR_FN0", 0, 0x41, true},       {"IOBASE0_FN0", 5, 0xf8, true},
      {"IOBASE1_FN0", 6, 0x02, true},   {"COR_FN1", 16, 0x43, true},
      {"IOBASE0_FN1", 21, 0x43, false}, {"IOBASE1_FN1", 22, 0x03, true}};
  ASSERT_EQ(probe.registers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(probe.registers[i].label, expected[i].label);
    EXPECT_EQ(probe.registers[i].offset, expected[i].offset);
    EXPECT_EQ(probe.registers[i].value, expected[i].value);
    EXPECT_EQ(probe.registers[i].ok, expected[i].ok);
  }
  ASSERT_EQ(findings.loader.children.size(), 1u);
  ASSERT_TRUE(findings.loader.children[0].Params().has_value());
  ASSERT_EQ(findings.loader.children[0].Params()->size(), 2u);
  EXPECT_EQ((*findings.loader.children[0].Params())[0].name, "Size");
  EXPECT_EQ((*findings.loader.children[0].Params())[1].name, "InterfaceType");
  // What a child reads in its start's record stays with the findings once the OS is reset for
  // the next run.
  const std::string activeKey = findings.loader.children[0].ActiveKey();
  const std::size_t activeValues = findings.loader.children[0].ActiveValues().size();
  // Both must hold something now, or the comparisons after the reset would also pass with nothing
  // on either side.
  ASSERT_FALSE(activeKey.empty());
  ASSERT_NE(activeValues, 0u);
  hostos::Reset();
  EXPECT_EQ(findings.loader.children[0].ActiveKey(), activeKey);
  EXPECT_EQ(findings.loader.children[0].ActiveValues().size(), activeValues);
  ASSERT_TRUE(findings.loader.children[0].Params().has_value());
  EXPECT_EQ((*findings.loader.children[0].Params())[1].name, "InterfaceType");
}

// Each row breaks one step of the probe, and its check looks at how far the probe got: the steps
// before the break are done and the ones after it are not tried.
TEST(Probe, SaysWhereItStopped) {
  struct Row {
    std::string name;
    std::function<void(sim::Scenario&, std::string&)> setup;  // may edit the registry text
    std::function<void(const sim::ProbeView&)> check;
  };
  const std::vector<Row> rows = {
      {"no_socket",
       [](sim::Scenario&, std::string& reg) {
         // This cuts from the value's name through the line's newline, hence the + 1: 16
         // characters of text and one newline. A blank line is not left behind.
         reg.erase(reg.find("\"Sckt\""),
                   reg.find('\n', reg.find("\"Sckt\"")) - reg.find("\"Sckt\"") + 1);
       },
       [](const sim::ProbeView& p) {
         EXPECT_EQ(p.socket, "");
         EXPECT_EQ(p.socketProblem, "no \"Sckt\" in the active key");
         EXPECT_FALSE(p.bindTried);
       }},
      {"no_card_services", [](sim::Scenario& s, std::string&) { s.cardServicesPresent = false; },
       [](const sim::ProbeView& p) {
         EXPECT_TRUE(p.bindTried);
         EXPECT_FALSE(p.loaded);
         EXPECT_FALSE(p.registrationTried);
       }},
      {"missing_exports",
       [](sim::Scenario& s, std::string&) {
         s.missingExports = {"CardPowerOn", "CardModifyConfiguration"};
       },
       [](const sim::ProbeView& p) {
         EXPECT_EQ(p.missingExports,
                   (std::vector<std::string>{"CardPowerOn", "CardModifyConfiguration"}));
         // The count is the same 26 as in a full probe, so the lookups go on past the first
         // missing export and the findings can list both. The library is then released without
         // registering.
         EXPECT_EQ(p.lookups, 26u);
         EXPECT_TRUE(p.released);
         EXPECT_FALSE(p.registrationTried);
       }},
      {"registration_refused", [](sim::Scenario& s, std::string&) { s.refuseRegistration = 31; },
       [](const sim::ProbeView& p) {
         EXPECT_TRUE(p.registrationTried);
         EXPECT_EQ(p.client, 0u);
         EXPECT_EQ(p.refusedWith, std::optional<std::uint64_t>(31));
         EXPECT_TRUE(p.registers.empty());
         // A fatal failure here leaves only the lambda, which is enough to protect the index
         // below.
         ASSERT_EQ(p.traces.size(), 3u);
         EXPECT_EQ(p.traces[1].value, std::optional<std::uint64_t>(31));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sim::Scenario scenario = InitOf("Drivers\\Active\\1");
    // Every row starts from its own copy, because a setup may edit the text.
    std::string reg = kActive;
    row.setup(scenario, reg);
    const sim::Findings findings = RunRegistry(reg, scenario);
    ASSERT_TRUE(findings.probe.ran);
    row.check(findings.probe);
    EXPECT_EQ(findings.loader.children.size(), 1u) << "loading goes on whatever the probe found";
  }
}

TEST(Outcome, NamesTheStepThatFailed) {
  struct Row {
    std::string name;
    sim::Scenario scenario;
    std::string outcome;
  };
  sim::Scenario allocFails = EnumOf("Drivers\\Card");
  // The first block that an Enum run allocates is the list of children. Drivers\Card has one
  // subkey, hence the "1 slots" in the expected text.
  allocFails.faults = {{"AllocBlock", 1, 0}};
  sim::Scenario queryFails = EnumOf("Drivers\\Card");
  queryFails.faults = {{"QueryKeyInfo", 1, 5}};
  sim::Scenario keyUnreadable = InitOf("Drivers\\Active\\1");
  // The first value that an Init run queries is "Key", so failing that query gives "could not be
  // read", as opposed to a key that simply has none.
  keyUnreadable.faults = {{"RegQueryValueEx", 1, 5}};
  const std::vector<Row> rows = {
      {"context", InitOf("Drivers\\Active\\1"),
       "Init returned a device context with 1 slot filled: Child 0x1001."},
      {"no_active_key", InitOf("Drivers\\Active\\2"),
       "Init returned null: the active key Drivers\\Active\\2 could not be opened (error 2: file "
       "not found)."},
      {"no_key_value", InitOf("Drivers\\Card"),
       "Init returned null: the active key has no \"Key\"."},
      {"key_unreadable", keyUnreadable,
       "Init returned null: \"Key\" could not be read (error 5: access denied, injected)."},
      {"enum_missing_key", EnumOf("Drivers\\Gone"),
       "Enum returned null: the key Drivers\\Gone could not be opened (error 2: file not found)."},
      {"query_fails", queryFails,
       "Enum returned null: the subkeys of the key could not be counted (QueryKeyInfo error 5"
       ": access denied, "
       "injected)."},
      {"list_not_allocated", allocFails,
       "Enum returned null: the list of 1 slots could not be allocated"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Findings findings = RunRegistry(kActive, row.scenario);
    // The expected text is only the beginning of the outcome; whatever follows it is not checked.
    // An outcome shorter than that is compared whole and fails.
    EXPECT_EQ(findings.outcome.substr(0, row.outcome.size()), row.outcome);
  }
}

// The probe comes before the device key is opened: with "Key" pointing at a key that does not
// exist, the probe has run, the loader has not, and no block is left allocated.
TEST(Outcome, InitWithAMissingDeviceKeyStillProbes) {
  std::string reg = kActive;
  const std::string card = "\"Key\"=\"Drivers\\\\Card\"";
  reg.replace(reg.find(card), card.size(), "\"Key\"=\"Drivers\\\\Gone\"");
  const sim::Findings findings = RunRegistry(reg, InitOf("Drivers\\Active\\1"));
  EXPECT_EQ(
      findings.outcome,
      "Init returned null: the key Drivers\\Gone could not be opened (error 2: file not found).");
  EXPECT_TRUE(findings.probe.ran);
  EXPECT_FALSE(findings.loader.ran);
  EXPECT_EQ(findings.liveBlocks, 0u) << "the parameter list is freed";
}

}  // namespace
