// Map: Reader holds the file name and turns node positions into "file:line:" errors; one function
// per table of the scenario reads that table's keys.
#include "sim/input/scenario_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "sim/diagnostics/catalogue.h"
#include "sim/diagnostics/input_error.h"
#include "sim/input/insert_entry.h"
#include "sim/input/knob_syntax.h"
#include "sim/input/platform_ops.h"
#include "sim/input/regfile/open_reason.h"
#include "sim/text/ascii.h"
#include "sim/text/join.h"
#include "sim/text/suggest.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

// Loads a TOML scenario into a Scenario value and stops at the first problem by throwing an error
// that names the file and line. LoadScenarioFile parses the text, checks the top-level keys and
// passes nodes of the parsed tree to the table functions, which share one const Reader and fill
// the same Scenario. A table function checks types and ranges before it stores a value, and an
// absent optional key leaves its field as the Scenario began. The mode has to be settled before
// ReadKey and the [insert] check, because both depend on it.
std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

// Built on the first call and shared from then on. The same lists drive OnlyKeys and
// ScenarioTables(), so a key that a table function learns to read must be added here too, or it is
// refused as unknown before that code is reached. Tables whose keys are free-form, such as
// card.registers or insert.entries, have no row.
const std::vector<ScenarioTable>& Tables() {
  static const std::vector<ScenarioTable> tables = {
      {"", {"registry", "image", "defines", "mode", "key", "card", "socket", "deinit",
            "real_time", "enum", "insert", "card_services", "modules", "devices", "faults",
            "expect"}},
      {"[enum]", {"deactivate"}},
      {"[insert]", {"entries"}},
      {"[card_services]", {"present", "missing_exports", "refuse_registration"}},
      {"[card]", {"key", "registers", "failing_registers"}},
      {"[modules.\"NAME\"]", {"present", "exports", "init_result"}},
      {"[devices]", {"fail_start", "require_deinit", "in_use", "hnd_before_init"}},
      {"[[faults]]", {"op", "at", "result"}},
      {"[expect]", {"started", "not_started", "device_names", "warnings"}},
  };
  return tables;
}

// Looks the table up by its exact header text. A miss means a caller passed a name that Tables()
// lacks, which is a mistake in the program and not in the input, hence logic_error and not an
// InputError.
const std::vector<std::string>& KeysOf(const std::string& table) {
  for (const ScenarioTable& entry : Tables()) {
    if (entry.name == table) return entry.keys;
  }
  throw std::logic_error("no scenario table " + table);
}

// Its checks either return the wanted value or throw, so callers need no error path. Table and
// Array return references into the parsed tree, which must therefore outlive their use; String and
// Strings return copies.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const toml::source_region& where, const std::string& message) const {
    throw InputErrorAt(file_, std::max<std::uint64_t>(where.begin.line, 1), message);
  }

  // Every key of table must be one of allowed; what names the table in messages.
  void OnlyKeys(const toml::table& table, const std::string& what,
                const std::vector<std::string>& allowed) const {
    for (auto&& [key, node] : table) {
      (void)node;
      // The comparison is exact, so a key that differs only in case is unknown too.
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end()) {
        // An empty suggestion drops the "did you mean" part; the full list of allowed keys is
        // printed in either case.
        const std::string closest = Closest(std::string(key.str()), allowed);
        Fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + what +
                               (closest.empty() ? "" : "; did you mean '" + closest + "'?") +
                               "; expected one of: " + Join(allowed));
      }
    }
  }

  const toml::table& Table(const toml::node& node, const std::string& what) const {
    if (!node.is_table()) Fail(node.source(), what + ": expected a table, found " + TypeName(node));
    return *node.as_table();
  }

  std::string String(const toml::node& node, const std::string& what) const {
    if (!node.is_string())
      Fail(node.source(), what + ": expected a string, found " + TypeName(node));
    // An empty string passes: only the type and embedded NULs are checked here, and what the text
    // may say is left to the caller.
    const std::string& text = node.as_string()->get();
    // A "\u0000" escape: every reader after this one would see the text end there.
    if (text.find('\0') != std::string::npos) {
      Fail(node.source(), what + ": expected a string without a NUL character (\\u0000)");
    }
    return text;
  }

  bool Bool(const toml::node& node, const std::string& what) const {
    if (!node.is_boolean()) {
      Fail(node.source(), what + ": expected true or false, found " + TypeName(node));
    }
    return node.as_boolean()->get();
  }

  // Both bounds are inclusive. The range is part of the message for a wrong type as well as for a
  // wrong value.
  std::uint64_t Integer(const toml::node& node, const std::string& what, std::uint64_t min,
                        std::uint64_t max) const {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    if (!node.is_integer()) {
      Fail(node.source(),
           what + ": expected an integer from " + range + ", found " + TypeName(node));
    }
    const std::int64_t value = node.as_integer()->get();
    // The sign is tested before the casts. Without that test, -1 would turn into
    // 18446744073709551615 and would be caught only where max is smaller.
    if (value < 0 || static_cast<std::uint64_t>(value) < min ||
        static_cast<std::uint64_t>(value) > max) {
      Fail(node.source(),
           what + ": expected an integer from " + range + ", found " + std::to_string(value));
    }
    return static_cast<std::uint64_t>(value);
  }

  // Checks the container alone; callers check the items one by one, so a bad item is reported at
  // its own line. The items text serves only the message.
  const toml::array& Array(const toml::node& node, const std::string& what,
                           const std::string& items) const {
    if (!node.is_array()) {
      Fail(node.source(), what + ": expected an array of " + items + ", found " + TypeName(node));
    }
    return *node.as_array();
  }

  // An empty array gives an empty vector and is no error here; ReadInsert and the lists of names
  // rely on that.
  std::vector<std::string> Strings(const toml::node& node, const std::string& what) const {
    std::vector<std::string> out;
    for (const toml::node& item : Array(node, what, "strings"))
      out.push_back(String(item, what + " item"));
    return out;
  }

  const std::string& File() const { return file_; }

 private:
  std::string file_;
};

// Kept 64 bits wide so that it can be passed to Integer and compared with a parsed number before
// anything is narrowed to 32 bits.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

void ReadEnum(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[enum]");
  in.OnlyKeys(table, "[enum]", KeysOf("[enum]"));
  // Only a key that is present writes its field. The other table functions handle their optional
  // keys the same way.
  if (const toml::node* value = table.get("deactivate")) {
    out.deactivate = in.Bool(*value, "enum.deactivate");
  }
}

void ReadCardServices(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[card_services]");
  in.OnlyKeys(table, "[card_services]", KeysOf("[card_services]"));
  if (const toml::node* value = table.get("present")) {
    out.cardServicesPresent = in.Bool(*value, "card_services.present");
  }
  if (const toml::node* value = table.get("missing_exports")) {
    const std::string what = "card_services.missing_exports";
    for (const toml::node& item : in.Array(*value, what, "entry-point names")) {
      std::string name = in.String(item, what + " item");
      // Checked while the item's position is still at hand, so a misspelt entry point fails at its
      // line and is not stored as a name that matches nothing.
      if (!IsCardServicesEntry(name)) {
        in.Fail(item.source(), what + ": '" + name +
                                   "' is not one of the 26 Card Services entry points (such as "
                                   "CardPowerOn or CardModifyConfiguration)");
      }
      out.missingExports.push_back(std::move(name));
    }
  }
  if (const toml::node* value = table.get("refuse_registration")) {
    // The cast loses nothing, since Integer has already refused values above 4294967295.
    out.refuseRegistration = static_cast<std::uint32_t>(
        in.Integer(*value, "card_services.refuse_registration", 0, kU32Max));
  }
}

// A register offset written as a TOML key: decimal digits only, so that "0x10" is not taken for 0.
std::uint32_t Offset(const Reader& in, const toml::key& key) {
  const std::string_view text = key.str();
  // Ten digits are enough for 4294967295, and any ten-digit number fits the result of stoull, so
  // the conversion below cannot overflow and throw. An empty key, a sign or a space fails the
  // digit test.
  const bool digits =
      !text.empty() && text.size() <= 10 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The length test still admits 4294967296 to 9999999999, which this comparison refuses. stoull
  // runs only when the digit test has passed.
  if (!digits || std::stoull(std::string(text)) > kU32Max) {
    in.Fail(key.source(),
            "card.registers: expected a decimal register offset as key (\"0\", \"16\"), "
            "found '" +
                std::string(text) + "'");
  }
  return static_cast<std::uint32_t>(std::stoull(std::string(text)));
}

void ReadCard(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[card]");
  // "key" is allowed here but not read in this function: ReadKey takes it from the same table.
  in.OnlyKeys(table, "[card]", KeysOf("[card]"));
  if (const toml::node* value = table.get("registers")) {
    for (auto&& [key, item] : in.Table(*value, "card.registers")) {
      // The key is checked before the value, so an entry with both wrong is reported for its
      // offset.
      const std::uint32_t offset = Offset(in, key);
      // With the value held to 0 to 255 the cast to a byte keeps it whole; 256 is refused and does
      // not wrap to 0.
      out.registers[offset] = static_cast<std::uint8_t>(
          in.Integer(item, "card.registers.\"" + std::string(key.str()) + "\"", 0, 255));
    }
  }
  // These offsets are TOML integers and not keys, so TOML's own notations work: 0x10 is accepted
  // and means 16, whereas card.registers refuses "0x10" as a key.
  if (const toml::node* value = table.get("failing_registers")) {
    for (const toml::node& item : in.Array(*value, "card.failing_registers", "register offsets")) {
      out.failingRegisters.push_back(
          static_cast<std::uint32_t>(in.Integer(item, "card.failing_registers item", 0, kU32Max)));
    }
  }
}

void ReadModules(const Reader& in, const toml::node& node, Scenario& out) {
  // [modules] has no fixed keys of its own: each key is a module name, and its value must be a
  // table.
  for (auto&& [key, item] : in.Table(node, "[modules]")) {
    const std::string name(key.str());
    const std::string what = "[modules.\"" + name + "\"]";
    const toml::table& table = in.Table(item, what);
    // The allowed keys are looked up under the placeholder header, while messages carry the real
    // module name from what.
    in.OnlyKeys(table, what, KeysOf("[modules.\"NAME\"]"));
    // A fresh setup for each module, so a key left out of one table keeps its default and does not
    // inherit the previous module's value.
    ModuleSetup setup;
    if (const toml::node* value = table.get("present"))
      setup.present = in.Bool(*value, what + " present");
    if (const toml::node* value = table.get("exports"))
      setup.exports = in.Strings(*value, what + " exports");
    if (const toml::node* value = table.get("init_result"))
      setup.initResult = in.Integer(*value, what + " init_result", 0, kU32Max);
    out.modules[name] = std::move(setup);
  }
}

void ReadDevices(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[devices]");
  in.OnlyKeys(table, "[devices]", KeysOf("[devices]"));
  if (const toml::node* value = table.get("fail_start")) {
    out.failStart = in.Strings(*value, "devices.fail_start");
  }
  if (const toml::node* value = table.get("require_deinit")) {
    out.requireDeinit = in.Bool(*value, "devices.require_deinit");
  }
  if (const toml::node* value = table.get("in_use")) {
    for (const toml::node& item : in.Array(*value, "devices.in_use", "device names")) {
      std::string name = in.String(item, "devices.in_use item");
      // An empty result means the name is accepted; otherwise the text says what is wrong and is
      // reported at the item's line. The name is stored only after this check.
      const std::string problem = ParseDeviceName(name);
      if (!problem.empty()) in.Fail(item.source(), "devices.in_use: " + problem);
      out.namesInUse.push_back(std::move(name));
    }
  }
  if (const toml::node* value = table.get("hnd_before_init")) {
    out.hndBeforeInit = in.Bool(*value, "devices.hnd_before_init");
  }
}

// Gives the line kept with insert entries and expectations, with the same floor of 1 that Fail
// applies.
int LineOf(const toml::node& node) {
  return static_cast<int>(std::max<std::uint64_t>(node.source().begin.line, 1));
}

// [insert.entries]: each value the way the platform would write it into the active key.
void ReadInsert(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[insert]");
  in.OnlyKeys(table, "[insert]", KeysOf("[insert]"));
  const toml::node* entries = table.get("entries");
  // An [insert] table without entries is accepted and adds nothing.
  if (entries == nullptr) return;
  for (auto&& [key, item] : in.Table(*entries, "[insert.entries]")) {
    const std::string name(key.str());
    const std::string what = "insert.entries.\"" + name + "\"";
    // A non-empty result is the reason why the name may not be set here. This comes before the
    // value is looked at, and the error points at the key, because the name is at fault.
    const std::string reserved = ReservedEntryName(name, "socket = \"S:F\"");
    if (!reserved.empty()) in.Fail(key.source(), what + ": " + reserved);
    InsertEntry entry;
    // TOML strings are valid UTF-8.
    if (item.is_string()) {
      entry = SzEntry(name, item.as_string()->get());
    } else if (item.is_integer()) {
      // Integer refuses -1 and 4294967296 before the cast, so the dword stored is the number as
      // written.
      entry = DwordEntry(name, static_cast<std::uint32_t>(in.Integer(item, what, 0, kU32Max)));
    } else if (item.is_array()) {
      // Each item must be a string; a mixed array such as ["a", 1] fails at the item that is not.
      entry = MultiSzEntry(name, in.Strings(item, what));
    } else {
      // Fail does not return, so entry has been filled by one of the three branches above whenever
      // its line is set below.
      in.Fail(item.source(), what + ": expected a string (sz), an integer (dword) or an array of "
                                    "strings (multi_sz), found " +
                                    TypeName(item));
    }
    entry.line = LineOf(item);
    out.insertEntries.push_back(std::move(entry));
  }
}

void ReadExpect(const Reader& in, const toml::node& node, Scenario& out) {
  const toml::table& table = in.Table(node, "[expect]");
  in.OnlyKeys(table, "[expect]", KeysOf("[expect]"));
  if (const toml::node* value = table.get("warnings")) {
    for (const toml::node& item : in.Array(*value, "expect.warnings", "warning names")) {
      std::string name = in.String(item, "expect.warnings item");
      // An unknown name is refused at load time, with the valid names listed, so a typo cannot
      // turn into an expectation that never matches.
      if (!IsWarningName(name)) {
        in.Fail(item.source(), "expect.warnings: '" + name + "' is not a warning; expected one of: " +
                                   WarningNames());
      }
      out.expect.warnings.push_back(std::move(name));
    }
  }
  // An empty list is accepted and still records its line, while a missing key touches neither
  // field.
  if (const toml::node* value = table.get("started")) {
    out.expect.started = in.Strings(*value, "expect.started");
    out.expect.startedLine = LineOf(*value);
  }
  if (const toml::node* value = table.get("not_started")) {
    for (auto&& [key, item] : in.Table(*value, "expect.not_started")) {
      // The key is the subkey as the file writes it, and the value is the expected text. The line
      // is that of the value, not of the enclosing table.
      out.expect.notStarted.push_back(
          {std::string(key.str()),
           in.String(item, "expect.not_started.\"" + std::string(key.str()) + "\""),
           LineOf(item)});
    }
  }
  if (const toml::node* value = table.get("device_names")) {
    for (auto&& [key, item] : in.Table(*value, "expect.device_names")) {
      const std::string what = "expect.device_names.\"" + std::string(key.str()) + "\"";
      std::string device = in.String(item, what);
      // Runs before the push_back below, which moves device away.
      const std::string problem = ParseDeviceName(device);
      if (!problem.empty()) in.Fail(item.source(), what + ": " + problem);
      out.expect.deviceNames.push_back({std::string(key.str()), std::move(device), LineOf(item)});
    }
  }
}

void ReadFaults(const Reader& in, const toml::node& node, Scenario& out) {
  // Needs an array of tables: a single [faults] header gives a table and is refused, with the
  // message showing the [[faults]] form.
  for (const toml::node& item : in.Array(node, "faults", "tables ([[faults]])")) {
    const toml::table& table = in.Table(item, "[[faults]]");
    in.OnlyKeys(table, "[[faults]]", KeysOf("[[faults]]"));
    FaultSetup fault;
    const toml::node* op = table.get("op");
    const toml::node* at = table.get("at");
    // Both keys are required. There is no node to point at for a missing one, so the error uses
    // the position of the table itself.
    if (op == nullptr || at == nullptr) {
      in.Fail(table.source(),
              "[[faults]]: expected 'op' (an operation name) and 'at' (its k-th call, "
              "from 1)");
    }
    fault.op = in.String(*op, "faults.op");
    // The operation is validated before the result, because the check of the result depends on
    // which operation it is for.
    if (!IsFaultableOperation(fault.op)) {
      in.Fail(op->source(), "faults.op: " + UnknownOperationText(fault.op));
    }
    // Calls are counted from 1, so 0 is refused. The upper bound is the largest integer TOML's
    // signed 64-bit type holds and cuts off nothing that could be written.
    fault.at = in.Integer(*at, "faults.at", 1, std::numeric_limits<std::int64_t>::max());
    if (const toml::node* result = table.get("result")) {
      fault.result =
          in.Integer(*result, "faults.result", 0, std::numeric_limits<std::int64_t>::max());
      // The range check above is general; this one asks whether the value suits this operation. It
      // is skipped when the key is absent, and fault.result then keeps its default.
      const std::string problem = FaultResultProblem(fault.op, fault.result);
      if (!problem.empty()) in.Fail(result->source(), "faults.result: " + problem);
    }
    AddFault(out, std::move(fault), "faults");
  }
}

// `key`: a list of files relative to the scenario file, each of which must exist.
std::vector<std::string> ReadFiles(const Reader& in, const toml::node& node, const std::string& key,
                                   const std::string& items) {
  // For "scenario.toml" the parent path is empty, so names resolve against the current directory.
  const fs::path base = fs::path(in.File()).parent_path();
  std::vector<std::string> out;
  for (const toml::node& item : in.Array(node, key, items)) {
    const std::string name = in.String(item, key + " item");
    // With the scenario at runs/a.toml, "../reg/x.reg" joins to runs/../reg/x.reg and normalises
    // to reg/x.reg. An absolute name replaces the base altogether. The normalising is purely
    // textual and does not look at links on disk.
    const fs::path path = (base / name).lexically_normal();
    std::error_code error;
    // The error_code overload returns false where the other would throw, so a missing or
    // unreachable file ends up in Fail with the item's line.
    if (!fs::is_regular_file(path, error)) {
      in.Fail(item.source(), key + ": expected a readable file, but '" + path.string() +
                                 "' is not one (" + regfile::OpenReason(path) + ")");
    }
    // Stores the joined path and not the name as written, so later users need not know the
    // scenario's directory.
    out.push_back(path.string());
  }
  return out;
}

void ReadRegistry(const Reader& in, const toml::node& node, Scenario& out) {
  out.registry = ReadFiles(in, node, "registry", "registry file names");
  // ReadFiles accepts an empty list, which is fine for image, so registry = [] has to be caught
  // here.
  if (out.registry.empty()) in.Fail(node.source(), "registry: expected at least one registry file");
}

// Walks the tree depth first and maps each dotted key path to the line of its key. Nested calls
// extend the path that the parent built.
void RecordLines(const toml::table& table, const std::string& path,
                 std::map<std::string, int>& out) {
  for (auto&& [key, node] : table) {
    const std::string name(key.str());
    // Names directly below modules are quoted, since they may contain dots: exports of a.dll is
    // recorded as modules."a.dll".exports. Deeper keys are not quoted, because their path is no
    // longer just "modules".
    const std::string here =
        (path.empty() ? "" : path + ".") + (path == "modules" ? "\"" + name + "\"" : name);
    out.emplace(here, static_cast<int>(std::max<std::uint64_t>(key.source().begin.line, 1)));
    // Only tables are entered. An array gets a line for its own key, so [[faults]] is recorded as
    // "faults" with nothing below it.
    if (node.is_table()) RecordLines(*node.as_table(), here, out);
  }
}

// The key the run is about: `key` for init and enum, `card` (and `socket`) for insert.
void ReadKey(const Reader& in, const toml::table& root, Scenario& out) {
  const toml::node* key = root.get("key");
  // `card = '...'` names the card's key; where the scenario also sets the card's registers, the
  // [card] table holds it as `key` (TOML has one "card" per file).
  const toml::node* card = root.get("card");
  // A [card] table without key leaves card null. With init or enum such a table therefore passes
  // the test below, while with insert it counts as a missing card.
  if (card != nullptr && card->is_table()) card = card->as_table()->get("key");
  const toml::node* socket = root.get("socket");
  if (out.mode != Mode::Insert) {
    if (card != nullptr || socket != nullptr) {
      // Where both are present, card is the one reported.
      in.Fail((card != nullptr ? card : socket)->source(),
              std::string(card != nullptr ? "card" : "socket") +
                  ": only for mode = \"insert\" (the card put in a socket)");
    }
    if (key == nullptr) {
      throw InputErrorAt(in.File(), 1,
                         "expected 'key', the active key (init) or the key to enumerate (enum)");
    }
    out.key = in.String(*key, "key");
    return;
  }
  if (key != nullptr) {
    in.Fail(key->source(), "key: mode = \"insert\" takes 'card', the card's device key "
                           "('Drivers\\PCMCIA\\Card'); the platform makes the active key");
  }
  if (card == nullptr) {
    throw InputErrorAt(in.File(), 1,
                       "expected 'card', the card's device key ('Drivers\\PCMCIA\\Card')");
  }
  out.key = in.String(*card, "card");
  if (socket != nullptr) {
    // The socket and function fields are passed in to be filled by the parser, and an empty result
    // means success. Without a socket key both keep their defaults.
    const std::string problem = ParseSocket(in.String(*socket, "socket"), out.socket, out.function);
    if (!problem.empty()) in.Fail(socket->source(), "socket: " + problem);
  }
}

}  // namespace

const std::vector<ScenarioTable>& ScenarioTables() { return Tables(); }

Scenario LoadScenarioFile(const std::string& path) {
  std::string text;
  // The whole file is read into memory first, so that failing to open it, failing to read it and
  // bad TOML give different messages. No line is to blame for the first two, hence the 0.
  const regfile::ReadFailure unread = regfile::ReadWholeFile(path, text);
  if (!unread.reason.empty()) {
    throw InputErrorAt(path, 0,
                       std::string("expected a scenario file, but cannot ") +
                           (unread.opened ? "read" : "open") + " it: " + unread.reason);
  }
  // TOML is UTF-8 only: a file saved as UTF-16 would otherwise read as "invalid utf-8".
  if (text.size() >= 2) {
    // char may be signed, in which case byte 0xFF would compare as -1 and never equal 0xFF; the
    // cast prevents that.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // FF FE marks little-endian and FE FF big-endian UTF-16. The size test above keeps the two
    // reads within the text.
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
      throw InputErrorAt(path, 1, "expected UTF-8, but the file starts with a UTF-16 byte-order mark",
                         0, "save the scenario file as UTF-8");
    }
  }
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& failure) {
    // The hint is chosen by wording in the library's description. If that wording does not match,
    // the hint is empty and the error still carries the description, line and column.
    const std::string description(failure.description());
    // The most common slip: a registry path in a basic string, where '\' starts an escape.
    const std::string hint =
        description.find("escape sequence") != std::string::npos
            ? "in a TOML basic string (\"...\") '\\' starts an escape: write the path in single "
              "quotes ('Drivers\\Active\\12') or double each '\\'"
            : std::string();
    throw InputErrorAt(path, std::max<std::uint64_t>(failure.source().begin.line, 1), description,
                       failure.source().begin.column, hint);
  }

  const Reader in(path);
  // Covers the top level only; nested tables are checked by the functions that read them.
  in.OnlyKeys(root, "the scenario", KeysOf(""));
  Scenario out;
  out.fromFile = true;
  out.file = path;
  // Runs before the nested tables are checked, so it also records keys that are refused later.
  // That has no effect, because a failure throws and out is discarded.
  RecordLines(root, "", out.keyLines);
  const toml::node* registry = root.get("registry");
  if (registry == nullptr)
    throw InputErrorAt(path, 1, "expected 'registry', the list of registry files");
  ReadRegistry(in, *registry, out);
  if (const toml::node* value = root.get("image")) {
    out.image = ReadFiles(in, *value, "image", "image (.bib) file names");
  }
  if (const toml::node* value = root.get("defines")) {
    // The temporary vector lives until the loop ends, so its strings can be moved out one by one.
    for (std::string& name : in.Strings(*value, "defines")) out.defines.insert(std::move(name));
  }
  // Without this key the mode that Scenario starts with stands, and ReadKey applies that mode's
  // rules.
  if (const toml::node* value = root.get("mode")) {
    const std::string mode = in.String(*value, "mode");
    if (mode != "init" && mode != "enum" && mode != "insert") {
      in.Fail(value->source(),
              "mode: expected \"insert\", \"init\" or \"enum\", found \"" + mode + "\"");
    }
    // The test above leaves three possible strings, so the last branch can only be "insert".
    out.mode = mode == "init" ? Mode::Init : mode == "enum" ? Mode::Enum : Mode::Insert;
  }
  ReadKey(in, root, out);
  if (const toml::node* value = root.get("deinit")) out.deinit = in.Bool(*value, "deinit");
  if (const toml::node* value = root.get("real_time")) out.realTime = in.Bool(*value, "real_time");
  if (const toml::node* value = root.get("enum")) ReadEnum(in, *value, out);
  if (const toml::node* value = root.get("card_services")) ReadCardServices(in, *value, out);
  // A string was already consumed by ReadKey as the card's key. Any other type that is not a table
  // has failed there by now, in each of the modes.
  if (const toml::node* value = root.get("card"); value != nullptr && !value->is_string()) {
    ReadCard(in, *value, out);
  }
  if (const toml::node* value = root.get("modules")) ReadModules(in, *value, out);
  if (const toml::node* value = root.get("devices")) ReadDevices(in, *value, out);
  if (const toml::node* value = root.get("faults")) ReadFaults(in, *value, out);
  if (const toml::node* value = root.get("insert")) {
    // The mode is tested before the content, so an [insert] table in another mode is refused even
    // when it is empty.
    if (out.mode != Mode::Insert) in.Fail(value->source(), "[insert]: only for mode = \"insert\"");
    ReadInsert(in, *value, out);
  }
  if (const toml::node* value = root.get("expect")) ReadExpect(in, *value, out);
  return out;
}

}  // namespace sim
