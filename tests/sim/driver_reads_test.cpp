// Warnings on what the driver will read: one row per situation, each warning with its name, the
// line of the value or key it is about, and what the driver makes of it.
#include "sim/diagnostics/driver_reads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/regfile.h"
#include "sim/diagnostics/list_item_place.h"
#include "sim/diagnostics/registry_model.h"

namespace {

// Turns short registry texts into driver-read warnings and compares them, fully rendered, with the
// expected strings. A ReadCase supplies the values of the active key and of the device key;
// WarningsFor joins them into one file, parses it, builds a RegistryModel from the ops and a
// Scenario from the mode, and formats each warning with place, message, name and hint. Since
// expected places are literal line numbers, the layout of the joined text is part of the contract.
// Two further tests cover the grouping of siblings with equal order and the search for a list
// item's column within its source line.
struct ReadCase {
  const char* name;
  std::string active;  // values of the active key Drivers\Active\1 (its "Key" is given)
  // Placed directly after the [HKLM\Card] line, so values must come before the first subkey
  // section; after one they would belong to that subkey.
  std::string device;  // values of the device key Card, then its subkeys
  // The complete output in the order it is produced, each string holding place, message, name in
  // brackets and hint. An empty list asserts that the row draws no warning.
  std::vector<std::string> warnings;
  // Rows that stop at the warnings run as Init with no insert entries; a row that gives entries
  // has to spell out its mode first, since the fields are filled in order.
  sim::Mode mode = sim::Mode::Init;
  std::vector<sim::InsertEntry> entries = {};  // insert: what the bus hands beside "Sckt"
};

// A multi_sz entry of [insert.entries], on line 7 of card.toml.
sim::InsertEntry Parms(const std::vector<std::string>& names) {
  // The 7 stands for two things here: the multi_sz type number, and the line that the insert rows
  // expect in "card.toml:7".
  sim::InsertEntry entry{"RegenumParms", 7, {}, 7};
  for (const std::string& name : names) {
    // Widens each character to a UTF-16 little-endian unit by adding a zero byte, which is right
    // for ASCII names only. "Sckt" becomes 53 00 63 00 6b 00 74 00, and the pair after the loop
    // ends the string.
    for (char c : name) entry.data.insert(entry.data.end(), {static_cast<std::uint8_t>(c), 0});
    entry.data.insert(entry.data.end(), {0, 0});
  }
  // The list's own terminator, after the last name's NUL: without it the data would end like a
  // single string. An empty list of names yields just these two bytes.
  entry.data.insert(entry.data.end(), {0, 0});
  return entry;
}

const std::string kHead = "[HKLM\\Drivers\\Active\\1]\n\"Key\"=\"Card\"\n";  // lines 1-2

std::vector<std::string> WarningsFor(const ReadCase& c) {
  const std::string text = kHead + c.active + "[HKLM\\Card]\n" + c.device;
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one. The streamed text is evaluated only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  sim::Scenario scenario;
  scenario.mode = c.mode;
  // Init is pointed at the active key and gets to Card through its "Key" value; Enum and Insert
  // name the device key itself.
  scenario.key = c.mode == sim::Mode::Init ? "Drivers\\Active\\1" : "Card";
  scenario.fromFile = true;
  // The file named by warnings that have no line in the registry text, such as "card.toml:1" for a
  // missing RegenumParms.
  scenario.file = "card.toml";
  scenario.insertEntries = c.entries;
  // The file's lines as the simulator hands them over: a warning may point into a value.
  regfile::SourceLines sources;
  // Must be registered under the name given to ParseText and hold the same text, since a warning's
  // place is looked up in it. That is how "Speed" gets column 32: the value's name takes 14
  // columns, "=multi_sz:" runs to 24, "Sckt" to 30 and the comma is 31. For a name on a
  // continuation line the place moves to that line, as in t.reg:6:4.
  sources.Add({regfile::SourceFile{"t.reg", regfile::HoldBytes(text), std::nullopt}});
  std::vector<std::string> out;
  // The model is a temporary that may be gone once the loop body runs, so the warnings have to own
  // whatever they carry.
  for (const regfile::Error& w :
       sim::DriverReadWarnings(sim::RegistryModel(parsed.ops), scenario, &sources)) {
    // The hint is appended only when there is one, so a row without " hint: " also asserts that
    // none is offered. "Sckt, ClientInfo" as one string gets a hint to write a list, while plain
    // "Sckt" gets none.
    out.push_back(regfile::Where(w.where) + ": " + w.message + " [" + w.name + "]" +
                  (w.hint.empty() ? "" : " hint: " + w.hint));
  }
  return out;
}

// An empty fixture: all that varies between tests is in the ReadCase.
class DriverReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DriverReads, WarnAboutWhatTheDriverWillMakeOfIt) {
  // Compares whole vectors, so an additional, missing or reordered warning fails the row just as a
  // changed word does.
  EXPECT_EQ(WarningsFor(GetParam()), GetParam().warnings);
}

// The sizes and numbers in the expected texts follow from strings being stored as UTF-16 with a
// NUL. "5" is 35 00 00 00, four bytes that read as 0x35, so order 53 and not 5. "10" takes six
// bytes, so the 4-byte read fails and the order falls back to 255. "Sckt, ClientInfo" has 16
// characters, hence (16 + 1) * 2 = 34 bytes.
const std::vector<ReadCase>& Cases() {
  static const std::vector<ReadCase> cases = {
      {"clean",
       "\"Sckt\"=hex:01,00\n\"RegenumParms\"=multi_sz:\"Sckt\"\n",
       "\"InterfaceType\"=dword:8\n[HKLM\\Card\\Modem]\n\"Order\"=dword:1\n"
       "[HKLM\\Card\\Power]\n\"Order\"=dword:0\n\"Dll\"=\"p.dll\"\n\"Entry\"=\"Up\"\n\"Flags\"="
       "dword:3\n",
       {}},
      // "Key" read as the driver reads it: any type into a zeroed 512-byte buffer, so that a
      // short value has its NUL, and an empty one names the root itself.
      {"key_of_one_byte",
       "\"Key\"=hex:41\n",
       "",
       {"t.reg:3:1: \"Key\" is binary of 1 byte, not a string: the driver reads its bytes as the "
        "text \"A\" [value-type]"}},
      {"key_of_no_bytes",
       "\"Key\"=hex:\n",
       "",
       {"t.reg:3:1: \"Key\" is binary of 0 bytes, not a string: the driver reads an empty path, "
        "so the device key is the HKEY_LOCAL_MACHINE root itself, and each of its subkeys is "
        "taken for a child [value-type]",
        // The root's subkeys are the children the run then walks.
        "t.reg:4:1: \"Card\" has order 255, as \"Drivers\" (t.reg:1) has: their start order "
        "rests on enumeration order, which is creation order here and may differ on the device "
        "[equal-order]"}},
      {"key_as_number_zero",
       "\"Key\"=dword:0\n",
       "",
       {"t.reg:3:1: \"Key\" is dword of 4 bytes, not a string: the driver reads an empty path, "
        "so the device key is the HKEY_LOCAL_MACHINE root itself, and each of its subkeys is "
        "taken for a child [value-type]",
        // The root's subkeys are the children the run then walks.
        "t.reg:4:1: \"Card\" has order 255, as \"Drivers\" (t.reg:1) has: their start order "
        "rests on enumeration order, which is creation order here and may differ on the device "
        "[equal-order]"}},
      {"key_empty",
       "\"Key\"=\"\"\n",
       "",
       {"t.reg:3:1: \"Key\" is empty: the driver reads an empty path, so the device key is the "
        "HKEY_LOCAL_MACHINE root itself, and each of its subkeys is taken for a child "
        "[value-type]",
        "t.reg:4:1: \"Card\" has order 255, as \"Drivers\" (t.reg:1) has: their start order "
        "rests on enumeration order, which is creation order here and may differ on the device "
        "[equal-order]"}},
      {"key_without_a_nul_in_the_buffer",
       "\"Key\"=hex:" + [] {
         // Writes 512 bytes of 0x41, just enough to fill the driver's buffer and leave no room for
         // a NUL. With 511 the zeroed buffer would still end the text.
         std::string bytes;
         // The first byte goes without a comma, so that the list reads 41,41,... with no empty
         // item at either end.
         for (int i = 0; i < 512; ++i) bytes += i == 0 ? "41" : ",41";
         return bytes;
       }() + "\n",
       "",
       {"t.reg:3:1: \"Key\" is binary of 512 bytes, not a string: it has no NUL within the "
        "driver's 512 bytes, so Init returns null [value-type]"}},
      {"order_as_string",
       "",
       "[HKLM\\Card\\Modem]\n\"Order\"=\"5\"\n",
       {"t.reg:5:1: \"Order\" is sz of 4 bytes, not a 32-bit number: order 53 (0x35): the first "
        "bytes of the string, read as a number [value-type] hint: write \"Order\"=dword:00000005"}},
      {"order_too_long_to_read",
       "",
       "[HKLM\\Card\\Modem]\n\"Order\"=\"10\"\n",
       {"t.reg:5:1: \"Order\" is sz of 6 bytes, not a 32-bit number: a 4-byte read of it fails, "
        "so the driver takes no order (the last pass, 255) [value-type] hint: write "
        "\"Order\"=dword:0000000a"}},
      {"one_byte_flags_and_string_entry_dll",
       "",
       "[HKLM\\Card\\Power]\n\"Flags\"=hex:04\n\"Entry\"=dword:1\n\"Dll\"=hex:70,00,00,00\n",
       {"t.reg:6:1: \"Entry\" is dword of 4 bytes, not a string: the driver reads its bytes as "
        "the text \"\\x01\" [value-type]",
        "t.reg:7:1: \"Dll\" is binary of 4 bytes, not a string: the driver reads its bytes as the "
        "text \"p\" [value-type]",
        "t.reg:5:1: \"Flags\" is binary of 1 byte, not a 32-bit number: flags 4 (0x4): its bytes, "
        "read as a little-endian number [value-type]"}},
      {"flags_as_its_four_bytes",
       "",
       "[HKLM\\Card\\Power]\n\"Flags\"=hex:04,00,00,00\n",
       {"t.reg:5:1: \"Flags\" is binary of 4 bytes, not a 32-bit number: flags 4 (0x4): its "
        "bytes, read as a little-endian number [value-type] hint: write \"Flags\"=dword:00000004, "
        "the same number as a dword"}},
      {"regenum_parms_as_one_string",
       "\"RegenumParms\"=\"Sckt, ClientInfo\"\n",
       "",
       {"t.reg:3:1: \"RegenumParms\" is sz of 34 bytes, not a multi-string: the driver ignores it "
        "and hands children only \"InterfaceType\" [value-type] hint: write "
        "\"RegenumParms\"=multi_sz:\"Sckt\",\"ClientInfo\", a list of names"}},
      {"misspelt_order",
       "",
       "[HKLM\\Card\\Modem]\n\"Ordr\"=dword:1\n",
       {"t.reg:5:1: \"Ordr\" is not read by the driver: did you mean \"Order\"? [misspelt-name]"}},
      {"misspelt_in_active_key",
       "\"RegenumParm\"=multi_sz:\"Sckt\"\n\"Skct\"=hex:01,00\n",
       "",
       {"t.reg:3:1: \"RegenumParm\" is not read by the driver: did you mean \"RegenumParms\"? "
        "[misspelt-name]",
        "t.reg:4:1: \"Skct\" is not read by the driver: did you mean \"Sckt\"? [misspelt-name]"}},
      {"equal_orders",
       "",
       "[HKLM\\Card\\Modem]\n\"Order\"=dword:1\n[HKLM\\Card\\Lan]\n\"Order\"=dword:1\n",
       {"t.reg:7:1: \"Lan\" has order 1, as \"Modem\" (t.reg:5) has: their start order rests on "
        "enumeration order, which is creation order here and may differ on the device "
        "[equal-order]"}},
      {"regenum_name_without_value",
       "\"RegenumParms\"=multi_sz:\"Sckt\",\"Speed\",\"Name\",\"Port\"\n\"Sckt\"=hex:01,00\n"
       "\"Name\"=\"x\"\n",
       "",
       {"t.reg:3:32: \"Speed\" in \"RegenumParms\" has no value in the active key: the list "
        "ends there, and \"Name\", \"Port\" are dropped too [regenum-missing]"}},
      // The caret goes to the name in the list, on the line of the list it is written on.
      {"regenum_name_on_a_continuation_line",
       "\"RegenumParms\" = multi_sz:\"Sckt\", \\ ; the socket\n\n; then the speed\n"
       "   \"Spe\\\\ed\"\n\"Sckt\"=hex:01,00\n",
       "",
       {"t.reg:6:4: \"Spe\\ed\" in \"RegenumParms\" has no value in the active key: the list "
        "ends there [regenum-missing]"}},
      {"regenum_name_as_hex_list",
       "\"RegenumParms\"=hex(7):53,63,6b,74,00,58,00,00\n"
       "\"Sckt\"=hex:01,00\n",
       "",
       {"t.reg:3:1: \"X\" in \"RegenumParms\" has no value in the active key: the list ends "
        "there [regenum-missing]"}},
      {"regenum_not_a_multi_string",
       "\"RegenumParms\"=\"Sckt\"\n",
       "",
       {"t.reg:3:1: \"RegenumParms\" is sz of 10 bytes, not a multi-string: the driver ignores it "
        "and hands children only \"InterfaceType\" [value-type]"}},
      {"values_in_the_wrong_key",
       "\"InterfaceType\"=dword:8\n",
       "\"RegenumParms\"=multi_sz:\"Sckt\"\n",
       {"t.reg:3:1: \"InterfaceType\" in the active key: the driver reads it from the device key "
        "only [misplaced-value]",
        "t.reg:4:1: no \"InterfaceType\" in the device key \"Card\": every device child gets "
        "interface type 0xffffffff [interface-type-missing]",
        "t.reg:5:1: \"RegenumParms\" in the device key: the driver reads it from the active key "
        "only [misplaced-value]"}},
      {"socket_and_key_types",
       "\"Sckt\"=dword:1\n",
       "\"InterfaceType\"=\"8\"\n",
       {"t.reg:3:1: \"Sckt\" is dword of 4 bytes, not 2 bytes: the driver's 2-byte read fails "
        "with 234 (more data): no socket, and the probe ends before Card Services [value-type]",
        "t.reg:5:1: \"InterfaceType\" is sz of 4 bytes, not a 32-bit number: interface type 56 "
        "(0x38): the first bytes of the string, read as a number [value-type] hint: write "
        "\"InterfaceType\"=dword:00000008"}},
      {"long_subkey_name",
       "",
       "[HKLM\\Card\\WirelessCoexistence]\n",
       {"t.reg:4:1: subkey name \"WirelessCoexistence\" has 19 characters: the driver skips names "
        "over 15 [long-name]"}},
      {"library_flags_without_meaning",
       "",
       "[HKLM\\Card\\Power]\n\"Entry\"=\"Up\"\n\"Dll\"=\"p.dll\"\n\"Flags\"=dword:18\n",
       {"t.reg:7:1: \"Flags\" 0x18 has bits 0x18 that mean nothing for a library child (0x1 "
        "release after the entry, 0x2 LoadModule, 0x4 skip) [library-flags]"}},
      {"enum_reads_only_the_children",
       "",
       "\"RegenumParms\"=multi_sz:\"Sckt\"\n[HKLM\\Card\\Modem]\n\"Order\"=\"5\"\n",
       {"t.reg:4:1: \"RegenumParms\" in the device key: the driver reads it from the active key "
        "only [misplaced-value]",
        "t.reg:6:1: \"Order\" is sz of 4 bytes, not a 32-bit number: order 53 (0x35): the first "
        "bytes of the string, read as a number [value-type] hint: write \"Order\"=dword:00000005"},
       sim::Mode::Enum},
      // A child's values found whatever their letter case, the near misses among them warned
      // of in the order they are set, before what the driver makes of the ones it reads.
      {"child_values_in_any_case_between_near_misses",
       "",
       "[HKLM\\Card\\Modem]\n\"Ordr\"=dword:1\n\"ORDER\"=\"5\"\n\"Entr\"=\"x\"\n\"dll\"=dword:3\n",
       {"t.reg:5:1: \"Ordr\" is not read by the driver: did you mean \"Order\"? [misspelt-name]",
        "t.reg:7:1: \"Entr\" is not read by the driver: did you mean \"Entry\"? [misspelt-name]",
        "t.reg:6:1: \"ORDER\" is sz of 4 bytes, not a 32-bit number: order 53 (0x35): the first "
        "bytes of the string, read as a number [value-type] hint: write \"ORDER\"=dword:00000005",
        "t.reg:8:1: \"dll\" is dword of 4 bytes, not a string: the driver reads its bytes as the "
        "text \"\\x03\" [value-type]"},
       sim::Mode::Enum},
      // The card's key as the device manager reads it too (insert), short names included.
      {"insert_device_manager_names",
       "",
       "\"Dl\"=\"vexamf.dll\"\n\"Prefx\"=\"VMF\"\n\"InterfaceType\"=dword:8\n[HKLM\\Card\\Modem]\n"
       "\"Dll\"=\"m.dll\"\n\"Indx\"=dword:5\n",
       {"t.reg:4:1: \"Dl\" is not read by the driver: did you mean \"Dll\"? [misspelt-name]",
        "t.reg:5:1: \"Prefx\" is not read by the driver: did you mean \"Prefix\"? [misspelt-name]",
        "card.toml:1: nothing puts \"RegenumParms\" into the active key of \"Card\" (give it in "
        "[insert.entries]): the driver hands every child \"InterfaceType\" alone "
        "[active-value-missing]",
        "t.reg:9:1: \"Indx\" is not read by the driver: did you mean \"Index\"? [misspelt-name]"},
       sim::Mode::Insert},
      {"insert_parameter_nobody_provides",
       "",
       "\"Dll\"=\"vexamf.dll\"\n\"InterfaceType\"=dword:8\n",
       {"card.toml:7: \"ClientInfo\" in \"RegenumParms\" is put into the active key by nobody "
        "(neither the device manager, the bus nor [insert.entries]): the driver's list of "
        "parameters ends there [active-value-missing]"},
       sim::Mode::Insert,
       {Parms({"Sckt", "ClientInfo"})}},
      {"insert_hnd_comes_after_init",
       "",
       "\"Dll\"=\"vexamf.dll\"\n\"InterfaceType\"=dword:8\n",
       {"card.toml:7: \"Hnd\" in \"RegenumParms\" is put into the active key by nobody before "
        "Init (the device manager writes \"Hnd\" once Init has returned): the driver's list of "
        "parameters ends there [active-value-missing]"},
       sim::Mode::Insert,
       {Parms({"Sckt", "Key", "Hnd"})}},
  };
  // In the last insert row only "Hnd" is reported: "Sckt" and "Key" are there before Init, while
  // "Hnd" is written after it. The reference handed out stays valid because the table is static.
  return cases;
}

// Many siblings with one order: one warning for the group, at the second, with the first and
// the last as notes; a later warning of another kind keeps its place after it.
TEST(DriverReadsGroups, SiblingsWithOneOrderGetOneWarningNamingHowMany) {
  std::string device;
  for (const char* name : {"A", "B", "C", "D"}) {
    device += "[HKLM\\Card\\" + std::string(name) + "]\n\"Order\"=dword:1\n";  // lines 4-11
  }
  // Order 2 keeps this subkey out of the group, so its one warning is for its 19-character name,
  // over the limit of 15.
  device += "[HKLM\\Card\\WirelessCoexistence]\n\"Order\"=dword:2\n";  // lines 12-13
  const std::string text = kHead + "[HKLM\\Card]\n" + device;
  const regfile::Result parsed = regfile::ParseText(text, "t.reg", "/nonexistent", {});
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().Text();
  sim::Scenario scenario;
  scenario.mode = sim::Mode::Enum;
  // The device key is named directly, so the active key from kHead plays no part in finding the
  // children.
  scenario.key = "Card";
  // No source lines are passed: the places checked here are those of whole values, and no column
  // inside a list is needed.
  const std::vector<regfile::Error> warnings =
      sim::DriverReadWarnings(sim::RegistryModel(parsed.ops), scenario);
  // Stops the test before warnings[0] and warnings[1] are read from a list that may be shorter.
  ASSERT_EQ(warnings.size(), 2u);
  const regfile::Error& group = warnings[0];
  EXPECT_EQ(group.name, "equal-order");
  EXPECT_EQ(regfile::Where(group.where), "t.reg:7:1");
  EXPECT_EQ(group.message,
            "\"B\" and 2 more siblings have order 1, as \"A\" (t.reg:5) has: their start order "
            "rests on enumeration order, which is creation order here and may differ on the "
            "device");
  ASSERT_EQ(group.notes.size(), 2u);
  EXPECT_EQ(regfile::Where(group.notes[0].where) + ": " + group.notes[0].message,
            "t.reg:5:1: \"A\" has order 1 here");
  EXPECT_EQ(regfile::Where(group.notes[1].where) + ": " + group.notes[1].message,
            "t.reg:11:1: \"D\", the last of the 4, has order 1 here");
  EXPECT_EQ(warnings[1].name, "long-name");
}

// The row's name goes in as it is, so it must be unique and made of letters, digits and
// underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Situations, DriverReads, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReadCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace

namespace {

// Where the line does not read as the list the value holds, the caret stays at the value.
TEST(ListItemPlace, StaysAtTheValueWhereTheLineReadsOtherwise) {
  // A column other than 1 means the item was found; 1 is the value's own place, handed in and
  // returned unchanged. In the first row "B" stands at 18: "R"= takes 4 columns, multi_sz: runs to
  // 13, "A" to 16 and the comma is 17. With @ as the name the value is two columns shorter, so "A"
  // moves from 14 to 12.
  const struct {
    const char* line;
    // Counted from zero: item 1 is the second string of the list.
    std::size_t item;
    // The string as the stored value holds it. It has to match what is written on the line, which
    // is why $(N) against "Speed" leaves the place alone.
    const char* text;
    int column;
  } cases[] = {
      {"\"R\"=multi_sz:\"A\",\"B\"", 1, "B", 18},
      {"\"R\"=multi_sz:\"$(N)\"", 0, "Speed", 1},  // expanded: the written text differs
      {"\"R\"=multi_sz:\"A\",\"B", 1, "B", 1},      // a string without its end
      {"\"R\"=hex(7):41,00,00", 0, "A", 1},
      {"\"R\"=multi_sz:\"A\"", 3, "D", 1},          // fewer strings than that
      {"@=multi_sz:\"A\"", 0, "A", 12},
  };
  for (const auto& c : cases) {
    // Fresh for each row, because every row registers its line under the same name, t.reg.
    regfile::SourceLines sources;
    sources.Add({regfile::SourceFile{"t.reg", regfile::HoldBytes(c.line), std::nullopt}});
    const regfile::Location place =
        sim::ListItemPlace(sources, regfile::Location(std::string("t.reg"), 1, 1), c.item, c.text);
    EXPECT_EQ(place.line, 1) << c.line;
    EXPECT_EQ(place.column, c.column) << c.line;
  }
}

}  // namespace
