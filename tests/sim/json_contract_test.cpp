// The JSON report's agreed fields, which tools outside the project read: present, of the agreed
// types (handles as "0x..." strings since format 2), and consistent with each other (slots, start and
// stop events). Checked on runs that between them produce every kind of event.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using nlohmann::json;

// Status 3 is let through because a run whose driver did not start still writes a full report. The
// check is an EXPECT since gtest's ASSERT macros work only in functions that return void; output
// that is not JSON makes parse throw.
json Report(const std::vector<std::string>& args) {
  const simtest::Outcome outcome = simtest::RunSim(args);
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 3) << outcome.err;
  return json::parse(outcome.out);
}

// This scenario and the one below feed the type and event tests together. Both ask for --calls,
// without which the report has no "calls" field.
const std::vector<std::string> kModemLan = {"run", "examples/modem-lan/scenario.toml", "--json",
                                            "--calls"};
const std::vector<std::string> kPlatformImage = {"run", "examples/platform-image/scenario.toml",
                                                 "--json", "--calls"};

// The fields each event kind carries, with the JSON type of each.
const std::map<std::string, std::map<std::string, json::value_t>>& EventFields() {
  using T = json::value_t;
  // A new kind of event needs a row here, and one of the two example scenarios must produce it:
  // EveryEventKindCarriesItsFields fails on a kind that is missing from the table and on a row
  // that no run shows. Fields that appear just for some events of a kind are checked in that test
  // instead. The parser stores a non-negative integer as number_unsigned, so a negative number
  // fails these types too.
  static const std::map<std::string, std::map<std::string, T>> fields = {
      {"attach", {}},
      {"wait", {{"ms", T::number_unsigned}}},
      {"debug", {{"text", T::string}}},
      {"trace", {{"text", T::string}}},
      {"load_module", {{"name", T::string}, {"via", T::string}, {"ok", T::boolean}}},
      {"free_module", {{"name", T::string}}},
      {"card_services", {{"fn", T::string}}},
      {"start_device", {{"key", T::string}, {"handle", T::string}}},
      {"entry", {{"module", T::string}, {"entry", T::string}, {"key", T::string}}},
      {"stop_device", {{"handle", T::string}}},
      {"device_init",
       {{"module", T::string}, {"entry", T::string}, {"key", T::string}, {"result", T::string}}},
      {"device_deinit", {{"module", T::string}, {"entry", T::string}, {"context", T::string}}},
  };
  return fields;
}

// A handle as formats 2 and 3 write it: "0x" and lowercase hex digits.
std::uint64_t Handle(const json& value) {
  // The value must be a string, or get throws. "0x1f" gives 31, while "0x1F" fails the digit check
  // below, since tools may compare handles as text.
  const std::string text = value.get<std::string>();
  EXPECT_EQ(text.rfind("0x", 0), 0u) << text;
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 2), std::string::npos) << text;
  return std::stoull(text, nullptr, 16);
}

void ExpectType(const json& object, const std::string& field, json::value_t type) {
  // The presence check comes first because operator[] on a const object must not be given a
  // missing key. ASSERT leaves this helper only; the calling test goes on with its next check.
  ASSERT_TRUE(object.contains(field)) << "no \"" << field << "\" in " << object.dump();
  EXPECT_EQ(object[field].type(), type) << field << " in " << object.dump();
}

TEST(JsonContract, TopLevelFieldsHaveTheAgreedTypes) {
  for (const auto& args : {kModemLan, kPlatformImage}) {
    const json report = Report(args);
    // A change that breaks readers of the report needs a new format number, and this line must
    // then change with it.
    EXPECT_EQ(report["format"], 3);
    ExpectType(report, "mode", json::value_t::string);
    EXPECT_EQ(report["mode"], "insert");
    ExpectType(report, "parent", json::value_t::object);
    EXPECT_EQ(report["parent"]["started"], true);
    ExpectType(report, "key", json::value_t::string);
    ExpectType(report, "result", json::value_t::object);
    ExpectType(report["result"], "count", json::value_t::number_unsigned);
    ExpectType(report["result"], "slots", json::value_t::array);
    // The count is given beside the list, so the two have to agree, refused starts included.
    EXPECT_EQ(report["result"]["count"], report["result"]["slots"].size());
    // Hex strings; a start the device manager refused fills its slot with 0.
    for (const json& slot : report["result"]["slots"]) EXPECT_TRUE(slot.is_string()) << slot;
    ExpectType(report, "deinit", json::value_t::object);
    ExpectType(report["deinit"], "result", json::value_t::number_unsigned);
    ExpectType(report, "events", json::value_t::array);
    ExpectType(report, "calls", json::value_t::array);
    for (const char* field : {"live_blocks", "live_bytes", "allocations", "failed_allocations"}) {
      ExpectType(report["heap"], field, json::value_t::number_unsigned);
    }
    ExpectType(report, "open_keys", json::value_t::number_unsigned);
    ExpectType(report, "virtual_ms", json::value_t::number_unsigned);
  }
}

// Covers the fields that may be null or absent, which a reader has to expect: no result, no
// deinit, and no call log unless it was asked for.
TEST(JsonContract, NullResultAndNoDeinitAreNull) {
  // An Init that gives nothing back leaves nothing to deinitialize, so both fields are null while
  // the report itself is still written.
  const json report =
      Report({"init", "examples/modem-lan/card.reg", "--active-key", "Drivers\\None", "--json"});
  EXPECT_TRUE(report["result"].is_null());
  EXPECT_TRUE(report["deinit"].is_null());
  EXPECT_FALSE(report.contains("calls")) << "calls only with --calls";

  const json kept = Report({"run", "examples/modem-lan/scenario.toml", "--json"});
  EXPECT_FALSE(kept.contains("calls"));
  // The result is there but Deinit is not run, which sets this null apart from the one above. The
  // block the driver holds then stays counted as live.
  const json noDeinit = Report({"insert", "examples/modem-lan/card.reg", "--card",
                                "Drivers\\PCMCIA\\VexaModemLan", "--no-deinit", "--json"});
  EXPECT_TRUE(noDeinit["result"].is_object());
  EXPECT_TRUE(noDeinit["deinit"].is_null());
  EXPECT_EQ(noDeinit["heap"]["live_blocks"], 1) << "the list Deinit would have freed";
}

TEST(JsonContract, EveryEventKindCarriesItsFields) {
  std::set<std::string> seen;
  // The seen set is filled across both runs, because neither has to show every kind by itself.
  for (const auto& args : {kModemLan, kPlatformImage}) {
    const json report = Report(args);
    for (const json& event : report["events"]) {
      ASSERT_TRUE(event.contains("kind")) << event.dump();
      const std::string kind = event["kind"];
      const auto fields = EventFields().find(kind);
      // An unknown kind ends the test here, before the iterator is used for its fields.
      ASSERT_NE(fields, EventFields().end()) << "unknown kind " << kind;
      seen.insert(kind);
      for (const auto& [field, type] : fields->second) ExpectType(event, field, type);
      // A trace may come with or without a number, so "value" is not in the table and its type is
      // checked only when it is present.
      if (kind == "trace" && event.contains("value"))
        ExpectType(event, "value", json::value_t::number_unsigned);
      if (kind == "debug") {
        const std::string text = event["text"];
        // The line ending belongs to the debug text and must come through the JSON unchanged, not
        // trimmed or turned into a bare newline.
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the formatted text exactly";
      }
      if (kind == "start_device") {
        // The field must be present even when a start has no parameters. It is null then, and the
        // loop over a null runs zero times.
        ASSERT_TRUE(event.contains("params"));
        for (const json& param : event["params"]) {
          ExpectType(param, "name", json::value_t::string);
          ExpectType(param, "type", json::value_t::number_unsigned);
          ExpectType(param, "size", json::value_t::number_unsigned);
          ExpectType(param, "data", json::value_t::string);
          const std::string data = param["data"];
          // Two hex digits stand for one byte, so a 4-byte value has 8 digits. This holds for
          // values given in place; one longer than 256 bytes has a digest instead of "data", so
          // the example scenarios must keep their parameters within that size.
          EXPECT_EQ(data.size(), 2 * param["size"].get<std::size_t>());
          EXPECT_EQ(data.find_first_not_of("0123456789abcdef"), std::string::npos)
              << "lowercase hex";
        }
      }
      // The table asks card_services events only for "fn", since their other fields depend on the
      // function. The two functions checked here and below have fields of their own.
      if (kind == "card_services" && event["fn"] == "CardRegisterClient") {
        ExpectType(event, "result", json::value_t::string);
        EXPECT_NE(Handle(event["result"]), 0u) << "the client handle";
      }
      if (kind == "card_services" && event["fn"] == "CardAccessConfigurationRegister") {
        ExpectType(event, "socket", json::value_t::string);
        EXPECT_EQ(event["socket"].get<std::string>().size(), 4u);
        ExpectType(event, "direction", json::value_t::number_unsigned);
        ExpectType(event, "offset", json::value_t::number_unsigned);
        ExpectType(event, "value", json::value_t::number_unsigned);
        ExpectType(event, "ok", json::value_t::boolean);
      }
    }
  }
  // Unknown kinds have already stopped the test, so a difference here means that a kind in the
  // table was not produced by either run.
  std::set<std::string> all;
  for (const auto& [kind, fields] : EventFields()) all.insert(kind);
  EXPECT_EQ(seen, all) << "the examples between them show every kind of event";
}

// Ties three parts of one report together: the handles in the start events, the slots of the
// result, and the order of the stop events.
TEST(JsonContract, StartsMatchTheSlotsAndStopsGoLastFirst) {
  // Refusing one child puts a zero handle among the real ones, which is the case the slots and the
  // stops treat differently.
  const json report =
      Report({"enum", "examples/modem-lan/card.reg", "--key", "Drivers\\PCMCIA\\VexaModemLan",
              "--fail-start", "Drivers\\PCMCIA\\VexaModemLan\\Modem", "--json"});
  std::vector<std::uint64_t> started;
  std::vector<std::uint64_t> stopped;
  for (const json& event : report["events"]) {
    if (event["kind"] == "start_device") {
      started.push_back(Handle(event["handle"]));
      EXPECT_TRUE(event["params"].is_null()) << "Enum's activate starts without parameters";
    }
    if (event["kind"] == "stop_device") stopped.push_back(Handle(event["handle"]));
  }
  std::vector<std::uint64_t> slots;
  for (const json& slot : report["result"]["slots"]) slots.push_back(Handle(slot));
  // Slots and starts match one to one and in order, and the refused start keeps its place as a 0
  // in both.
  EXPECT_EQ(slots, started);
  std::vector<std::uint64_t> expected;
  // Stops run in reverse and leave out the zero handles, as nothing was started there: starts of
  // 0, a, b must give stops of b, a.
  for (auto it = started.rbegin(); it != started.rend(); ++it) {
    if (*it != 0) expected.push_back(*it);
  }
  EXPECT_EQ(stopped, expected);
  // Makes sure that the refusal took effect; without a zero in the list the skipping above would
  // not have been tested.
  EXPECT_NE(std::find(started.begin(), started.end(), 0u), started.end())
      << "the refused start is in a slot";
}

TEST(JsonContract, CallsCarryTheirNamedArguments) {
  const json report = Report(kModemLan);
  std::set<std::string> ops;
  for (const json& call : report["calls"]) {
    ExpectType(call, "op", json::value_t::string);
    const std::string op = call["op"];
    // Handles and addresses as hex strings; status codes, counts and sizes as numbers.
    if (call["result"].is_string()) {
      // Called for the format checks inside it; the number is not needed.
      Handle(call["result"]);
    } else {
      ExpectType(call, "result", json::value_t::number_unsigned);
    }
    // The branch above accepts either form, so these lines pin down which operations return an
    // address or handle and which a status code.
    if (op == "AllocBlock" || op == "LoadModule") ExpectType(call, "result", json::value_t::string);
    if (op == "RegQueryValueEx" || op == "EnumSubkey")
      ExpectType(call, "result", json::value_t::number_unsigned);
    if (op == "RegQueryValueEx" || op == "EnumSubkey" || op == "CloseKey") Handle(call["key"]);
    ops.insert(op);
    if (op == "EnumSubkey") ExpectType(call, "index", json::value_t::number_unsigned);
    if (op == "RegQueryValueEx" || op == "RegOpenKeyEx")
      ExpectType(call, "name", json::value_t::string);
  }
  // The checks above run only for operations that appear in the log. Requiring these five keeps
  // them from passing because the run made no such call.
  for (const char* op :
       {"EnumSubkey", "RegQueryValueEx", "RegOpenKeyEx", "QueryKeyInfo", "AllocBlock"}) {
    EXPECT_EQ(ops.count(op), 1u) << op;
  }
}

TEST(JsonContract, EventsFollowTheCallLogOrder) {
  const json report = Report(kModemLan);
  // attach comes first, the probe's wait before any Card Services call, the probe before the
  // first child, each child's init after its start, and the stops (each with its child's deinit)
  // last.
  std::vector<std::string> kinds;
  for (const json& event : report["events"]) kinds.push_back(event["kind"]);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), "attach");
  // Gives the position of the first event of a kind, or the number of events when there is none.
  // The strict chain below therefore also proves that wait, card_services and entry are present,
  // since a missing one could not come before the next.
  const auto at = [&](const std::string& kind) {
    return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin();
  };
  EXPECT_LT(at("wait"), at("card_services"));
  EXPECT_LT(at("card_services"), at("entry"));
  EXPECT_LT(at("entry"), at("start_device"));
  // Looks at the first start only: its init must be the very next event. With no start at all the
  // index falls outside the list and at() throws.
  EXPECT_EQ(kinds.at(static_cast<std::size_t>(at("start_device")) + 1), "device_init");
  // The run ends with a pair, the stop and then the deinit of the child it stopped, so the deinit
  // is the last event.
  EXPECT_EQ(kinds[kinds.size() - 2], "stop_device");
  EXPECT_EQ(kinds.back(), "device_deinit");
}

}  // namespace

namespace {

// Bad input with --json: nothing runs, and standard output holds the errors as data, each with
// its place, hints and the #include lines that led there.
TEST(JsonContract, BadInputGivesTheErrorsAsADocument) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", "#include \"part.reg\"\n");
  // Column 15 is the first character after "dword:": the quoted name takes columns 1 to 7, "=" is
  // 8 and "dword:" is 9 to 14. The error is therefore at the number, in the included file.
  simtest::WriteFile(dir.Path() / "part.reg", "[HKEY_LOCAL_MACHINE\\A]\n\"Order\"=dword:0x1\n");
  const simtest::Outcome outcome =
      simtest::RunSim({"enum", "card.reg", "--key", "A", "--json"}, dir.Path());
  EXPECT_EQ(outcome.status, 2);
  const json document = json::parse(outcome.out);
  // ASSERT, because the lines below read the first element.
  ASSERT_EQ(document["errors"].size(), 1u) << document.dump();
  const json& error = document["errors"][0];
  EXPECT_EQ(error["file"], "part.reg");
  EXPECT_EQ(error["line"], 2);
  EXPECT_EQ(error["column"], 15);
  EXPECT_EQ(error["hints"].size(), 1u);
  EXPECT_EQ(error["included_from"], json::array({"card.reg:1"}));
  EXPECT_NE(outcome.err.find("part.reg:2:15: error:"), std::string::npos) << "stderr as ever";

  // No s.toml was written to the scratch directory, so reading the scenario itself fails.
  const simtest::Outcome scenario = simtest::RunSim({"run", "s.toml", "--json"}, dir.Path());
  EXPECT_EQ(scenario.status, 2);
  EXPECT_EQ(json::parse(scenario.out)["errors"][0]["file"], "s.toml")
      << "a scenario file that cannot be read is bad input too";
}

}  // namespace

namespace {

// Every parameter, wherever the report shows it (the starts' params and active values, each
// child's), in the order the report gives them.
void CollectParams(const json& node, std::vector<json>& out) {
  // Appends to out without clearing it. The lists are copied first and the walk then goes into
  // every member, those lists included, but a parameter has no "params" or "active_values" of its
  // own, so none is counted twice. A null list is passed over.
  if (node.is_object()) {
    for (const char* field : {"params", "active_values"}) {
      if (node.contains(field) && node[field].is_array()) {
        for (const json& param : node[field]) out.push_back(param);
      }
    }
    for (const auto& [name, value] : node.items()) CollectParams(value, out);
  } else if (node.is_array()) {
    for (const json& element : node) CollectParams(element, out);
  }
}

// n copies of text, with separator between them.
std::string Repeated(const std::string& text, int n, const std::string& separator = "") {
  std::string out;
  // The separator goes in front of each copy but the first, so none is left at the end: "5a" three
  // times with "," gives 5a,5a,5a.
  for (int i = 0; i < n; ++i) out += (i == 0 ? "" : separator) + text;
  return out;
}

// A value longer than 256 bytes, named twice and handed to two children, is in the report once:
// each parameter names it by the digest the text report shows, and "values" holds its data.
TEST(JsonContract, ALongValueIsGivenOnceUnderItsDigest) {
  const simtest::ScratchDir dir;
  // Long has 300 bytes and Edge exactly 256, one on each side of the limit. RegenumParms names
  // Long twice, so each child gets it twice. The active key's "Key" value points at the card's
  // key, whose subkeys A and B are the two children.
  simtest::WriteFile(dir.Path() / "card.reg",
                     "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n"
                     "\"Key\"=\"Drivers\\\\Card\"\n\"Long\"=hex:" +
                         Repeated("5a", 300, ",") + "\n\"Edge\"=hex:" + Repeated("aa", 256, ",") +
                         "\n\"RegenumParms\"=multi_sz:\"Long\",\"Edge\",\"Long\"\n"
                         "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\A]\n\"Dll\"=\"a.dll\"\n"
                         "[HKEY_LOCAL_MACHINE\\Drivers\\Card\\B]\n\"Dll\"=\"b.dll\"\n");
  // Kept apart from --json so that the text run at the end gets the same input and must show the
  // same digest.
  const std::vector<std::string> args = {"init", "card.reg", "--active-key",
                                         "Drivers\\Active\\12"};
  std::vector<std::string> withJson = args;
  withJson.push_back("--json");
  const simtest::Outcome outcome = simtest::RunSim(withJson, dir.Path());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const json report = json::parse(outcome.out);

  // One entry only: Long is stored once however often it is handed out, and Edge, at the limit, is
  // not moved here.
  ASSERT_EQ(report["values"].size(), 1u) << report["values"].dump();
  // The digest is taken from the report, not computed here, so the test proves that the places
  // using it agree with each other.
  const std::string digest = report["values"].begin().key();
  EXPECT_EQ(report["values"][digest], (json{{"size", 300}, {"data", Repeated("5a", 300)}}));
  std::vector<json> params;
  CollectParams(report, params);
  std::size_t longOnes = 0, edgeOnes = 0;
  for (const json& param : params) {
    if (param["name"] == "Long") {
      ++longOnes;
      EXPECT_EQ(param["size"], 300);
      EXPECT_EQ(param["sha256"], digest);
      EXPECT_FALSE(param.contains("data")) << param.dump();
      EXPECT_FALSE(param.contains("value")) << param.dump();
    } else if (param["name"] == "Edge") {  // 256 bytes: still given where it stands
      ++edgeOnes;
      EXPECT_EQ(param["size"], 256);
      EXPECT_EQ(param["data"], Repeated("aa", 256));
      EXPECT_FALSE(param.contains("sha256")) << param.dump();
    }
  }
  // Twice in each child's params and active values, and in each start's: the data once.
  EXPECT_EQ(longOnes, 16u);
  // Two children with four lists each, params and active values in the child and again in its
  // start, make 8 places for Edge. Long is named twice in each, which makes 16.
  EXPECT_EQ(edgeOnes, 8u);

  const simtest::Outcome text = simtest::RunSim(args, dir.Path());
  EXPECT_TRUE(simtest::Has(text.out, "300 bytes in all, sha256 " + digest + ";")) << text.out;
}

}  // namespace
