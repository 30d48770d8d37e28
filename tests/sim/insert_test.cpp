// The card put in a socket: the device manager starts the card's driver (the real library, its
// real exports) from the card's key, and the driver its children; and --strict holding a run to
// the scenario's [expect] table, every cause on stderr.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using json = nlohmann::json;

// The path leaves out HKEY_LOCAL_MACHINE, which is how --card takes a key.
const char kCardKey[] = "Drivers\\PCMCIA\\VexaModemLan";

// Splits at newlines and keeps empty lines in between: "a\n\nb" gives "a", "" and "b". A newline
// at the very end adds no empty last line, and empty text gives an empty vector, on which the
// callers' at(0) throws instead of reading past the end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    // A last line without a newline runs to the end of the text; from then becomes size + 1 and
    // the loop ends.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

TEST(Insert, TheShippedFragmentStartsTheDriverAndItsChildren) {
  const simtest::Outcome outcome =
      simtest::RunSim({"insert", "device/vexamf.reg", "--card", kCardKey, "--socket", "1", "--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const json report = json::parse(outcome.out);
  const json& parent = report["parent"];
  EXPECT_EQ(parent["started"], true) << parent.dump();
  EXPECT_EQ(parent["module"], "vexamf.dll");
  EXPECT_EQ(parent["entry"], "Init") << "no \"Prefix\": the entries without one, as exported";
  EXPECT_EQ(parent["deinit"], "Deinit");
  // Stays false when the active key has no Sckt value at all, so a missing value fails the check
  // below as a wrong one does.
  bool sckt = false;
  for (const json& value : parent["active_values"]) {
    // The data is hex, two digits a byte: "01" for socket 1, then "00" for the function, which
    // --socket 1 leaves at 0.
    if (value["name"] == "Sckt") sckt = value["data"] == "0100";
  }
  EXPECT_TRUE(sckt) << "the bus hands socket 1, function 0: " << parent.dump();
  std::vector<std::string> started;
  std::vector<std::string> names;
  for (const json& child : report["children"]) {
    started.push_back(child["name"]);
    // A child may have no device name, and get<std::string>() throws on a JSON null, so null
    // becomes an empty string that the comparison below can show.
    names.push_back(child["device_name"].is_null() ? "" : child["device_name"].get<std::string>());
  }
  // The vectors are compared in order, so this also holds the driver to starting Modem before
  // Ethernet.
  EXPECT_EQ(started, (std::vector<std::string>{"Modem", "Ethernet"}));
  EXPECT_EQ(names, (std::vector<std::string>{"COM5:", "NDS1:"}));
  EXPECT_TRUE(report["not_started"].empty()) << report["not_started"].dump();
}

// --entry puts values into the card's active key as [insert.entries] does: a text is an sz,
// dword: a number, multi_sz: strings at commas; the last of one name (in any case) counts.
TEST(Insert, EntriesFromTheCommandLineGoIntoTheActiveKey) {
  // ClientInfo is given twice, in different case and with different numbers (0x10, then 2), to
  // show which number and which spelling survive.
  const simtest::Outcome outcome = simtest::RunSim(
      {"insert", "device/vexamf.reg", "--card", kCardKey, "--json", "--entry",
       "RegenumParms=multi_sz:Sckt,ClientInfo", "--entry", "ClientInfo=dword:0x10", "--entry",
       "clientinfo=dword:2", "--entry", "Note=hi"});
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const json report = json::parse(outcome.out);
  std::vector<std::string> values;
  for (const json& value : report["parent"]["active_values"]) {
    // The Key value is left out of the comparison; the expected list below covers the others in
    // the order the report gives them.
    if (value["name"] == "Key") continue;
    values.push_back(value["name"].get<std::string>() + " " +
                     value["type_name"].get<std::string>() + " " +
                     value["data"].get<std::string>());
  }
  // Texts are UTF-16 with the low byte first, so "hi" is 6800 6900 and a 0000 terminator. The
  // multi_sz ends each string with 0000 and the list with one more. The dword 2 is 02000000 for
  // the same byte order. Of the repeated name, the last spelling is kept along with the last
  // number, and Sckt is 0000 because no --socket was given.
  EXPECT_EQ(values, (std::vector<std::string>{
                        "Sckt binary 0000",
                        "RegenumParms multi_sz 530063006b007400000043006c00690065006e007400490"
                        "06e0066006f0000000000",
                        "clientinfo dword 02000000", "Note sz 680069000000"}))
      << report["parent"].dump();
  // A repeat is no error: the run above still ended with status 0, and the repeat shows up on
  // standard error alone.
  EXPECT_NE(outcome.err.find("--entry"), std::string::npos) << "the repeat is named: " << outcome.err;
  bool handed = false;
  // The child's value carries the spelling used in RegenumParms, ClientInfo, although the active
  // key holds it as clientinfo: the lookup ignores case and the child gets the name that was asked
  // for.
  for (const json& value : report["children"][0]["active_values"]) {
    handed = handed || (value["name"] == "ClientInfo" && value["data"] == "02000000");
  }
  EXPECT_TRUE(handed) << "RegenumParms hands it to the children: " << report["children"][0].dump();

  // An --entry argument that must be refused, and the text that must follow "--entry: " on
  // standard error.
  struct Bad {
    std::string entry;
    std::string message;
  };
  // The rows cover a name the bus owns, an empty name, a missing "=", a number one above the
  // largest 32-bit value (0x100000000 is 4294967296), and bytes that are not UTF-8. In the last
  // one the message shows the escape byte as the four characters \x1b, so it does not act on the
  // terminal, while the 0xff byte is passed on unchanged.
  for (const Bad& bad : std::vector<Bad>{
           {"Sckt=1", "\"Sckt\" is the socket the bus hands itself: give it as --socket S[:F]"},
           {"=1", "expected NAME=TEXT, NAME=dword:N or NAME=multi_sz:A,B,..., got '=1'"},
           {"A", "expected NAME=TEXT"},
           {"A=dword:0x100000000", "A: dword: expected a number from 0 to 4294967295"},
           {"A=\x1b[2J\xff", "'A=\\x1b[2J\xff' is not valid UTF-8"}}) {
    SCOPED_TRACE(bad.entry);
    const simtest::Outcome refused =
        simtest::RunSim({"insert", "device/vexamf.reg", "--card", kCardKey, "--entry", bad.entry});
    // A bad argument gives status 1, apart from the 2 that a bad input file gives, and nothing is
    // written to standard output.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--entry: " + bad.message), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }
}

// What the fragment did before: "Prefix" without Flags 0x8, so the device manager looks for
// VMF_Init in a library that exports Init.
TEST(Insert, AParentThatDoesNotStartIsTheFirstLineAndNothingElseRuns) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg",
                     "REGEDIT4\n"
                     "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Card]\n"
                     "\"Dll\"=\"vexamf.dll\"\n"
                     "\"Prefix\"=\"VMF\"\n"
                     "[HKEY_LOCAL_MACHINE\\Drivers\\PCMCIA\\Card\\Modem]\n"
                     "\"Dll\"=\"modem.dll\"\n");
  const simtest::Outcome text =
      simtest::RunSim({"insert", "card.reg", "--card", "Drivers\\PCMCIA\\Card"}, dir.Path());
  // Without --strict a parent that does not start gives status 3, and the report is still written.
  EXPECT_EQ(text.status, 3) << text.err;
  EXPECT_EQ(Lines(text.out).at(0),
            "vexamf-sim insert Drivers\\PCMCIA\\Card: the card's driver did not start: no export "
            "VMF_Init in vexamf.dll (card.reg:4)");
  EXPECT_EQ(text.out.find("Modem"), std::string::npos) << "no child ran: " << text.out;

  const simtest::Outcome strict = simtest::RunSim(
      {"insert", "card.reg", "--card", "Drivers\\PCMCIA\\Card", "--strict"}, dir.Path());
  // The same failure under --strict gives 4 instead of 3, with the cause on standard error at the
  // registry line behind it.
  EXPECT_EQ(strict.status, 4);
  EXPECT_NE(strict.err.find("card.reg:4: strict: the card's driver did not start"),
            std::string::npos)
      << strict.err;

  // The JSON form of the same run gives the cause as codes: which check failed, which input is to
  // blame, and where it stands.
  const simtest::Outcome flagged = simtest::RunSim(
      {"insert", "card.reg", "--card", "Drivers\\PCMCIA\\Card", "--json"}, dir.Path());
  const json parent = json::parse(flagged.out)["parent"];
  EXPECT_EQ(parent["started"], false);
  EXPECT_EQ(parent["reason"], "no_export");
  EXPECT_EQ(parent["cause"], "registry");
  EXPECT_EQ(parent["origin"]["line"], 4) << "the line of \"Prefix\"";
}

// The examples' own expectations, each broken in turn: every cause is a line of its own at the
// scenario's line, and the run exits 4; kept, the gate passes.
TEST(Strict, ExpectationsGateTheRunAndNameEveryCause) {
  // One run of the scenario with its own [expect] table. An empty causes list means that the run
  // must pass.
  struct Case {
    std::string name;
    std::string expect;  // the [expect] table
    std::vector<std::string> extra;
    std::vector<std::string> causes;  // stderr's strict lines, in order
  };
  // Shared by the cases that are not about refused children. It ends in a newline, so that a case
  // can add another key behind it.
  const std::string notStarted =
      "not_started = { Fax = \"init_failed\", Voice = \"flags_not_loaded\", Diagnostics = "
      "\"flags_not_loaded\" }\n";
  // A key left out of [expect] is not checked: the last case gives no started list and gets no
  // complaint about one. A child that fails without being listed is a cause at its registry line,
  // here card.reg:36. A knob from the command line that matches nothing becomes a cause as well,
  // with the program's name in place of a file and line.
  const std::vector<Case> cases = {
      {"kept",
       "started = [\"Power\", \"Modem\", \"Ethernet\"]\n" + notStarted +
           "device_names = { Modem = \"COM5:\" }\n",
       {},
       {}},
      {"order",
       "started = [\"Power\", \"Ethernet\", \"Modem\"]\n" + notStarted,
       {},
       {"s.toml:18: strict: expected started = [\"Power\", \"Ethernet\", \"Modem\"] (these, in this "
        "order); the run started [\"Power\", \"Modem\", \"Ethernet\"]"}},
      {"reason and name",
       "not_started = { Fax = \"no_export\", Voice = \"flags_not_loaded\", Diagnostics = "
       "\"flags_not_loaded\" }\ndevice_names = { Modem = \"COM6:\" }\n",
       {},
       {"s.toml:18: strict: expected Fax not to start (no_export): it did not start for another "
        "reason: its init returned 0 [init_failed]",
        "s.toml:19: strict: expected Modem as COM6:: it got COM5:"}},
      {"unexpected child and knob",
       "not_started = { Voice = \"flags_not_loaded\", Diagnostics = \"flags_not_loaded\" }\n",
       {"--fail-start", "Drivers\\Nothing"},
       {"vexamf-sim: strict: devices.fail_start Drivers\\Nothing: no device was started from this key",
        "card.reg:36: strict: Fax did not start: its init returned 0 [init_failed]; if that is "
        "meant, say so in [expect] not_started"}},
  };
  // The example's registry is copied next to the scenario under the plain name card.reg, so the
  // causes read "card.reg:36" wherever the source tree lies.
  const std::string card =
      simtest::ReadFile(std::string(VEXAMF_SOURCE_DIR) + "/examples/modem-lan/card.reg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const simtest::ScratchDir dir;
    simtest::WriteFile(dir.Path() / "card.reg", card);
    simtest::WriteFile(dir.Path() / "s.toml",
                       "registry = [\"card.reg\"]\n"
                       "mode = \"insert\"\n"
                       "socket = \"1:0\"\n"
                       "[insert.entries]\n"
                       "ClientInfo = 1\n"
                       "RegenumParms = [\"Sckt\", \"ClientInfo\"]\n"
                       "[card]\n"
                       "key = 'Drivers\\PCMCIA\\VexaModemLan'\n"
                       "registers = { \"0\" = 0x41, \"5\" = 0xf8, \"6\" = 0x02, \"16\" = 0x41, "
                       "\"21\" = 0x00, \"22\" = 0x03 }\n"
                       "[modules.\"vexapwr.dll\"]\n"
                       "exports = [\"PowerUpCard\"]\n"
                       "[modules.\"vexafax.dll\"]\n"
                       "init_result = 0\n"
                       "\n"
                       "\n"
                       "\n"
                       "[expect]\n" +
                           c.expect);
    std::vector<std::string> args = {"run", "s.toml", "--strict"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const simtest::Outcome outcome = simtest::RunSim(args, dir.Path());
    std::vector<std::string> causes;
    for (const std::string& line : Lines(outcome.err)) {
      // Standard error can hold other lines too, such as warnings, so only those marked as strict
      // are kept. Their order is preserved and compared.
      if (line.find(": strict: ") != std::string::npos) causes.push_back(line);
    }
    EXPECT_EQ(causes, c.causes) << outcome.err;
    EXPECT_EQ(outcome.status, c.causes.empty() ? 0 : 4) << outcome.err;
  }
}

// sweep --strict holds the scenario's own run to its [expect] as run --strict does.
TEST(Strict, SweepJudgesTheScenariosOwnRun) {
  const std::string scenario =
      simtest::ReadFile(std::string(VEXAMF_SOURCE_DIR) + "/examples/modem-lan/scenario.toml");
  const std::string card =
      simtest::ReadFile(std::string(VEXAMF_SOURCE_DIR) + "/examples/modem-lan/card.reg");
  // One pass leaves the scenario as it is and one breaks a single expectation, so the same command
  // must give both outcomes.
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken" : "kept");
    const simtest::ScratchDir dir;
    simtest::WriteFile(dir.Path() / "card.reg", card);
    std::string text = scenario;
    // The 15 is the length of Modem = "COM5:", quotes included. If the example no longer holds
    // that text, find returns npos and replace throws, so the test can't pass by leaving the
    // scenario unbroken.
    if (broken) text.replace(text.find("Modem = \"COM5:\""), 15, "Modem = \"COM7:\"");
    simtest::WriteFile(dir.Path() / "scenario.toml", text);
    const simtest::Outcome outcome =
        simtest::RunSim({"sweep", "scenario.toml", "--strict", "--ops", "CloseKey"}, dir.Path());
    EXPECT_EQ(outcome.status, broken ? 4 : 0) << outcome.err;
    // Compares presence with broken, so the kept run must not print the message and the broken one
    // must.
    EXPECT_EQ(outcome.err.find("strict: expected Modem as COM7:: it got COM5:") != std::string::npos,
              broken)
        << outcome.err;
  }
}

TEST(Strict, AnUnknownReasonCodeInExpectIsBadInput) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", "REGEDIT4\n");
  simtest::WriteFile(dir.Path() / "s.toml",
                     "registry = [\"card.reg\"]\nmode = \"insert\"\ncard = 'Drivers\\Card'\n"
                     "[expect]\nnot_started = { Voice = \"flags_off\" }\n");
  // There is no --strict here: reason codes are checked when the scenario is read, whether or not
  // the run would be judged by them.
  const simtest::Outcome outcome = simtest::RunSim({"run", "s.toml"}, dir.Path());
  EXPECT_EQ(outcome.status, 2);
  // rfind with position 0 gives 0 only when the line starts with the text, so the error must be
  // the first thing on standard error.
  EXPECT_EQ(Lines(outcome.err).at(0).rfind(
                "s.toml:5: error: expect.not_started.\"Voice\": unknown reason code 'flags_off'", 0),
            0u)
      << outcome.err;
}

}  // namespace
