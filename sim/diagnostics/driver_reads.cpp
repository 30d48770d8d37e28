// Map: one function per key the driver reads (active key, device key, each child), then the
// checks they share: a value's type, near-miss names. What the driver makes of a value is
// worked out the way it reads it: numbers through a 4-byte buffer that starts out holding the
// fallback, strings as UTF-16 into a zeroed buffer (128 bytes, 512 for "Key"), up to a NUL.
#include "sim/diagnostics/driver_reads.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/vocabulary.h"
#include "sim/diagnostics/list_item_place.h"
#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/scan.h"
#include "sim/text/join.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

using regfile::Error;

class Warnings {
 public:
  void Add(const regfile::Location& where, const char* name, std::string message) {
    out.push_back(Error(where, std::move(message), regfile::Severity::Warning, name));
  }
  std::vector<Error> out;
};

std::string Hex(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", n);
  return text;
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsString(const ModelValue& v) {
  return v.type == kRegTypeString || v.type == kRegTypeExpandString;
}
bool IsNumber(const ModelValue& v) { return v.type == kRegTypeNumber && v.data().size() == 4; }

std::string TypeWords(const ModelValue& v) {
  return TypeName(v.type) + " of " + std::to_string(v.data().size()) +
         (v.data().size() == 1 ? " byte" : " bytes");
}

// What a number read makes of `v`: the value, or none when the read fails (more than 4 bytes).
std::optional<std::uint32_t> ReadAsNumber(const ModelValue& v, std::uint32_t fallback) {
  if (v.data().size() > 4) return std::nullopt;
  std::uint32_t n = fallback;
  for (std::size_t i = 0; i < v.data().size(); ++i) {
    n = (n & ~(0xFFu << (8 * i))) | (std::uint32_t{v.data()[i]} << (8 * i));
  }
  return n;
}

std::string FirstBytesWords(const ModelValue& v) {
  return IsString(v) ? "the first bytes of the string, read as a number"
                     : "its bytes, read as a little-endian number";
}

// "Order"/"Flags"/"InterfaceType" that is not a 32-bit number.
void CheckNumber(Warnings& w, const ModelValue& v, const char* what, std::uint32_t fallback,
                 const std::string& fallbackWords) {
  if (IsNumber(v)) return;
  const std::optional<std::uint32_t> n = ReadAsNumber(v, fallback);
  std::string makes;
  if (!n) {
    makes = "a 4-byte read of it fails, so the driver takes " + fallbackWords;
  } else {
    makes =
        std::string(what) + " " + std::to_string(*n) + " (" + Hex(*n) + "): " + FirstBytesWords(v);
  }
  w.Add(v.where(), warning::kValueType,
        Quote(v.name) + " is " + TypeWords(v) + ", not a 32-bit number: " + makes);
  // A decimal number written as a string: the fix is plain.
  const std::string text = IsString(v) ? Utf16Text(v.data().data(), v.data().size()) : std::string();
  if (!text.empty() && text.size() <= 9 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "dword:%08lx", std::stoul(text));
    w.out.back().hint = "write " + Quote(v.name) + "=" + fixed;
  }
  // A number written as its 4 bytes ("Flags"=hex:04,00,00,00): the same number as a dword.
  if (v.type == kRegTypeBinary && v.data().size() == 4 && n) {
    char fixed[16];
    std::snprintf(fixed, sizeof fixed, "dword:%08lx", static_cast<unsigned long>(*n));
    w.out.back().hint = "write " + Quote(v.name) + "=" + fixed + ", the same number as a dword";
  }
}

// The text the driver reads from v into its zeroed buffer of `bytes` bytes, whatever the type:
// the units up to the first NUL, the buffer's own zeros after a short value included. None when
// the value does not fit the buffer, or fills it without a NUL.
std::optional<std::string> DriverReadText(const ModelValue& v, std::size_t bytes) {
  if (v.data().size() > bytes) return std::nullopt;
  std::vector<std::uint8_t> buffer = v.data().ToVector();
  buffer.resize(bytes, 0);
  bool terminated = false;
  std::string text = Utf16Text(buffer, &terminated);
  if (!terminated) return std::nullopt;
  return text;
}

// "Entry"/"Dll" that is not a string: what the driver's read of it gives.
void CheckString(Warnings& w, const ModelValue& v, const std::string& missingWords) {
  if (IsString(v)) return;
  const std::optional<std::string> text = DriverReadText(v, kStringBytes);
  const std::string makes =
      text ? "the driver reads its bytes as the text \"" + Printable(*text) + "\""
           : "it has no NUL within the driver's " + std::to_string(kStringBytes) +
                 " bytes, so the driver takes " + missingWords;
  w.Add(v.where(), warning::kValueType, Quote(v.name) + " is " + TypeWords(v) + ", not a string: " + makes);
}

// "Key" in the active key, read as the driver reads it: any type into a buffer of 512 bytes. An
// empty text names the local-machine root itself as the device key: the driver walks its
// subkeys as children.
void CheckDeviceKeyName(Warnings& w, const ModelValue& v) {
  const std::optional<std::string> text = DriverReadText(v, kDeviceKeyBytes);
  const std::string what = IsString(v) ? Quote(v.name) + " is empty"
                                       : Quote(v.name) + " is " + TypeWords(v) + ", not a string";
  if (!text) {
    if (IsString(v) && v.data().size() <= kDeviceKeyBytes) return;
    w.Add(v.where(), warning::kValueType,
          (IsString(v) ? Quote(v.name) + " is " + TypeWords(v) : what) +
              ": it has no NUL within the driver's " + std::to_string(kDeviceKeyBytes) +
              " bytes, so Init returns null");
  } else if (text->empty()) {
    w.Add(v.where(), warning::kValueType,
          what + ": the driver reads an empty path, so the device key is the HKEY_LOCAL_MACHINE "
                 "root itself, and each of its subkeys is taken for a child");
  } else if (!IsString(v)) {
    w.Add(v.where(), warning::kValueType,
          what + ": the driver reads its bytes as the text \"" + Printable(*text) + "\"");
  }
}

// One edit (insertion, deletion, substitution or swap of neighbours), ignoring case.
bool OneEditAway(std::string_view a, std::string_view b) {
  const std::string x = FoldCase(a), y = FoldCase(b);
  if (x == y) return false;
  if (x.size() == y.size()) {
    std::vector<std::size_t> diff;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i] != y[i]) diff.push_back(i);
    }
    if (diff.size() == 1) return true;
    return diff.size() == 2 && diff[1] == diff[0] + 1 && x[diff[0]] == y[diff[1]] &&
           x[diff[1]] == y[diff[0]];
  }
  const std::string& longer = x.size() > y.size() ? x : y;
  const std::string& shorter = x.size() > y.size() ? y : x;
  if (longer.size() != shorter.size() + 1) return false;
  std::size_t i = 0;
  while (i < shorter.size() && longer[i] == shorter[i]) ++i;
  return longer.compare(i + 1, std::string::npos, shorter, i, std::string::npos) == 0;
}

// A value whose name is none of `names` but one edit from one of them.
void CheckNearMiss(Warnings& w, const ModelValue& v, std::initializer_list<const char*> names) {
  // Short names too ("Dl" for "Dll"), but not a single letter, which is one edit from too much.
  if (v.name.size() < 2) return;
  for (const char* name : names) {
    if (OneEditAway(v.name, name)) {
      w.Add(v.where(), warning::kMisspeltName,
            Quote(v.name) + " is not read by the driver: did you mean " + Quote(name) + "?");
    }
  }
}

void CheckNearMisses(Warnings& w, const ModelKey& key, std::initializer_list<const char*> names) {
  for (const ModelValue& v : key.values) {
    bool known = false;
    for (const char* name : names) known = known || regfile::EqualsNoCase(v.name, name);
    if (!known) CheckNearMiss(w, v, names);
  }
}

// The values of a child the loader and the device manager read, found in one pass over its
// values (a key's names are distinct without regard to case, as RegistryModel::Value finds
// them), which checks the others for near misses on the way, in the order they are set.
struct ChildValues {
  const ModelValue* order = nullptr;
  const ModelValue* entry = nullptr;
  const ModelValue* dll = nullptr;
  const ModelValue* flags = nullptr;
};

ChildValues ReadChildValues(Warnings& w, const ModelKey& child) {
  static constexpr std::initializer_list<const char*> kRead = {"Order",  "Entry", "Dll",
                                                               "Flags",  "Prefix", "Index"};
  ChildValues found;
  const ModelValue** slots[] = {&found.order, &found.entry, &found.dll, &found.flags};
  for (const ModelValue& v : child.values) {
    std::size_t which = 0;
    for (const char* name : kRead) {
      if (regfile::EqualsNoCase(v.name, name)) break;
      ++which;
    }
    if (which < std::size(slots)) {
      *slots[which] = &v;
    } else if (which == kRead.size()) {
      CheckNearMiss(w, v, kRead);
    }
  }
  return found;
}

void CheckChildren(Warnings& w, const RegistryModel& registry, const ModelKey& deviceKey) {
  // The siblings with one order: one warning for all of them, at the second (the first whose
  // place rests on enumeration order), naming how many more follow and where the last is.
  struct First {
    const ModelKey* key = nullptr;
    regfile::Location where;  // its "Order", or its key when it has none
    const ModelKey* second = nullptr;
    std::size_t warning = 0;  // in w.out, once there is a second
    std::size_t more = 0;     // siblings with this order after the second
    const ModelKey* last = nullptr;
    const regfile::Location* lastAt = nullptr;
  };
  std::map<std::uint32_t, First> firstAt;  // order -> the first sibling with it
  for (const ModelKey* child : registry.Children(deviceKey)) {
    if (child->name.size() > kLongestName) {
      w.Add(child->where(), warning::kLongName,
            "subkey name " + Quote(child->name) + " has " + std::to_string(child->name.size()) +
                " characters: the driver skips names over " + std::to_string(kLongestName));
    }
    // The loader reads the first four; the device manager, starting a device child, the rest.
    const auto [order, entry, dll, flags] = ReadChildValues(w, *child);
    if (order != nullptr)
      CheckNumber(w, *order, "order", kLastLevel, "no order (the last pass, 255)");
    if (entry != nullptr) CheckString(w, *entry, "no \"Entry\": the subkey is started as a device");
    if (dll != nullptr) CheckString(w, *dll, "no \"Dll\": the library child does not start");
    if (flags != nullptr) CheckNumber(w, *flags, "flags", 0, "flags 0");
    // A library child: "Entry" reads as a string.
    bool entryRead = false;
    if (entry != nullptr) {
      Utf16Text(entry->data().data(), entry->data().size(), &entryRead);
      entryRead = entryRead && entry->data().size() <= kStringBytes;
    }
    if (entryRead && flags != nullptr) {
      const std::optional<std::uint32_t> n = ReadAsNumber(*flags, 0);
      if (n && (*n & ~kLibraryChildFlags) != 0) {
        w.Add(flags->where(), warning::kLibraryFlags,
              "\"Flags\" " + Hex(*n) + " has bits " + Hex(*n & ~kLibraryChildFlags) +
                  " that mean nothing for a library child (0x1 release after the entry, 0x2 "
                  "LoadModule, 0x4 skip)");
      }
    }
    const std::uint32_t level = std::min(
        order == nullptr ? kLastLevel : ReadAsNumber(*order, kLastLevel).value_or(kLastLevel),
        kLastLevel);
    const regfile::Location& orderAt = order != nullptr ? order->where() : child->where();
    // No node made, and no place copied, for the many siblings whose order is there already.
    const auto [first, fresh] = firstAt.try_emplace(level);
    First& group = first->second;
    if (fresh) {
      group.key = child;
      group.where = orderAt;
      continue;
    }
    if (group.second == nullptr) {
      group.second = child;
      group.warning = w.out.size();
      w.Add(orderAt, warning::kEqualOrder, "");
    } else {
      ++group.more;
      group.last = child;
      group.lastAt = &orderAt;
    }
  }
  for (const auto& [level, group] : firstAt) {
    if (group.second == nullptr) continue;
    const std::string alike = " order " + std::to_string(level);
    Error& warning = w.out[group.warning];
    warning.message =
        Quote(group.second->name) +
        (group.more == 0 ? " has"
                         : " and " + std::to_string(group.more) +
                               (group.more == 1 ? " more sibling have" : " more siblings have")) +
        alike + ", as " + Quote(group.key->name) + " (" + group.where.file.str() + ":" +
        std::to_string(group.where.line) +
        ") has: their start order rests on enumeration order, which is creation order here and "
        "may differ on the device";
    warning.notes.push_back(
        Error(group.where, Quote(group.key->name) + " has" + alike + " here", regfile::Severity::Note));
    if (group.last != nullptr) {
      warning.notes.push_back(Error(*group.lastAt,
                                    Quote(group.last->name) + ", the last of the " +
                                        std::to_string(group.more + 2) + ", has" + alike + " here",
                                    regfile::Severity::Note));
    }
  }
}

void CheckActiveKey(Warnings& w, const ModelKey& active, regfile::SourceLines* sources) {
  CheckNearMisses(w, active, {"Key", "RegenumParms", "Sckt"});
  if (const ModelValue* key = RegistryModel::Value(active, "Key")) CheckDeviceKeyName(w, *key);
  if (const ModelValue* sckt = RegistryModel::Value(active, "Sckt");
      sckt && sckt->data().size() != 2) {
    w.Add(sckt->where(), warning::kValueType,
          "\"Sckt\" is " + TypeWords(*sckt) + ", not 2 bytes: " +
              (sckt->data().size() > 2 ? "the driver's 2-byte read fails with 234 (more data): no "
                                       "socket, and the probe ends before Card Services"
                                     : "the bytes it lacks read 0"));
  }
  if (const ModelValue* it = RegistryModel::Value(active, "InterfaceType")) {
    w.Add(it->where(), warning::kMisplacedValue,
          "\"InterfaceType\" in the active key: the driver reads it from the device key only");
  }
  const ModelValue* parms = RegistryModel::Value(active, "RegenumParms");
  if (parms == nullptr) return;
  if (parms->type != kRegTypeMultiString) {
    w.Add(parms->where(), warning::kValueType,
          "\"RegenumParms\" is " + TypeWords(*parms) +
              ", not a multi-string: the driver ignores it and hands children only "
              "\"InterfaceType\"");
    // The names in one string, between commas: the list they were meant to be.
    const std::string text = IsString(*parms) ? Utf16Text(parms->data().data(), parms->data().size()) : std::string();
    if (text.find(',') != std::string::npos && text.size() <= 200) {  // a hint is a line
      std::string list;
      for (std::size_t from = 0; from <= text.size();) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::string name = text.substr(from, comma - from);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) list += (list.empty() ? "" : ",") + Quote(name);
        from = comma + 1;
      }
      w.out.back().hint = "write \"RegenumParms\"=multi_sz:" + list + ", a list of names";
    }
    return;
  }
  const std::vector<std::string> names = Utf16Strings(parms->data().ToVector());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) break;
    if (RegistryModel::Value(active, names[i]) != nullptr) continue;
    std::vector<std::string> later;
    for (std::size_t j = i + 1; j < names.size() && !names[j].empty(); ++j) {
      later.push_back(Quote(names[j]));
    }
    const std::string dropped = Join(later);
    const std::size_t count = later.size();
    w.Add(sources != nullptr ? ListItemPlace(*sources, parms->where(), i, names[i])
                             : parms->where(),
          warning::kRegenumMissing,
          Quote(names[i]) +
              " in \"RegenumParms\" has no value in the active key: the list ends "
              "there" +
              (dropped.empty()
                   ? std::string()
                   : ", and " + dropped + (count == 1 ? " is" : " are") + " dropped too"));
    break;
  }
}

// The device key the driver reads "InterfaceType" from, which it hands every device child.
void CheckDeviceKey(Warnings& w, const ModelKey& device, std::initializer_list<const char*> names) {
  CheckNearMisses(w, device, names);
  if (const ModelValue* it = RegistryModel::Value(device, "InterfaceType")) {
    CheckNumber(w, *it, "interface type", 0xFFFFFFFFu, "interface type 0xffffffff");
  } else if (!device.values.empty()) {  // a key with no values at all is only a path
    w.Add(device.where(), warning::kInterfaceTypeMissing,
          "no \"InterfaceType\" in the device key " + Quote(device.name) +
              ": every device child gets interface type 0xffffffff");
  }
}

// insert: what the active key will hold, by the device manager and the bus: "Key", "Name" when
// the card key has "Prefix", "Sckt", and the scenario's entries. The driver reads "RegenumParms"
// there and the values it names; "Hnd" comes only once Init has returned.
void CheckInsertedActiveKey(Warnings& w, const ModelKey& device, const Scenario& scenario) {
  const InsertEntry* parms = nullptr;
  for (const InsertEntry& entry : scenario.insertEntries) {
    if (FoldCase(entry.name) == "regenumparms") parms = &entry;
  }
  const regfile::Location scenarioLine =
      scenario.fromFile ? regfile::Location(regfile::SharedText(scenario.file),
                                            parms != nullptr ? parms->line : 1)
                        : device.where();
  // Where the user gives the bus's entries: the scenario file's table or the command line.
  const std::string entries = scenario.fromFile ? "[insert.entries]" : "--entry";
  if (parms == nullptr) {
    w.Add(scenarioLine, warning::kActiveValueMissing,
          "nothing puts \"RegenumParms\" into the active key of " + Quote(device.name) +
              " (give it in " + entries + "): the driver hands every child \"InterfaceType\" "
              "alone");
    return;
  }
  if (parms->type != kRegTypeMultiString) return;
  const auto provided = [&](const std::string& name) {
    const std::string folded = FoldCase(name);
    if (folded == "key" || folded == "sckt") return true;
    if (folded == "name") return RegistryModel::Value(device, "Prefix") != nullptr;
    for (const InsertEntry& entry : scenario.insertEntries) {
      if (FoldCase(entry.name) == folded) return true;
    }
    return false;
  };
  for (const std::string& name : Utf16Strings(parms->data)) {
    if (name.empty()) break;
    if (provided(name)) continue;
    w.Add(scenarioLine, warning::kActiveValueMissing,
          Quote(name) + " in \"RegenumParms\" is put into the active key by nobody" +
              (FoldCase(name) == "hnd" ? " before Init (the device manager writes \"Hnd\" once "
                                         "Init has returned)"
                                       : " (neither the device manager, the bus nor " +
                                             entries + ")") +
              ": the driver's list of parameters ends there");
    break;
  }
}

}  // namespace

std::vector<Error> DriverReadWarnings(const RegistryModel& registry, const Scenario& scenario,
                                      regfile::SourceLines* sources) {
  Warnings w;
  const ModelKey* device = nullptr;
  if (scenario.mode == Mode::Init) {
    const ModelKey* active = registry.Find(scenario.key);
    if (active == nullptr) return {};
    CheckActiveKey(w, *active, sources);
    const ModelValue* key = RegistryModel::Value(*active, "Key");
    if (key != nullptr) {
      if (const std::optional<std::string> path = DriverReadText(*key, kDeviceKeyBytes)) {
        device = registry.Find(*path);
      }
    }
    if (device != nullptr) CheckDeviceKey(w, *device, {"InterfaceType"});
  } else if (scenario.mode == Mode::Insert) {
    device = registry.Find(scenario.key);
    if (device != nullptr) {
      // The device manager reads the card's key too, to start the driver.
      CheckDeviceKey(w, *device, {"InterfaceType", "Dll", "Prefix", "Index", "Flags"});
      CheckInsertedActiveKey(w, *device, scenario);
    }
  } else {
    device = registry.Find(scenario.key);
  }
  if (device == nullptr) return std::move(w.out);
  if (const ModelValue* parms = RegistryModel::Value(*device, "RegenumParms")) {
    w.Add(parms->where(), warning::kMisplacedValue,
          "\"RegenumParms\" in the device key: the driver reads it from the active key only");
  }
  CheckChildren(w, registry, *device);
  return std::move(w.out);
}

}  // namespace sim
