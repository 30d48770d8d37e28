// Modules: libraries registered in-process by name with their exports, loaded and released with a
// reference count, and the recording entry functions that stand in for child libraries' code.
//
//   what exists    a module added by name; with SetUnknownModulesExist, any other name too; with
//                  an image's module list, only the names it holds ("pcmcia.dll" aside, which
//                  Card Services switches itself); never an empty name
//   the loaders    LoadModule and LoadDriverModule for the driver (logged); the device manager's
//                  own loads (detail::LoadForDevice), counted but not logged
//   entries        exports by exact name, or every non-empty name for a module that has them all;
//                  the log shows an entry's address as the emulated OS numbers it
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {


struct ModuleDef {
  std::string name;
  std::map<std::string, EntryAddress> exports;
  bool anyExport = false;
  bool absent = false;  // loads fail, whatever SetUnknownModulesExist says
  ModuleStats stats;
  std::uintptr_t handle = 0;
  std::optional<std::uint64_t> initResult;  // what its device init entries return
  std::map<std::string, std::uint64_t> entryResults;  // ... those named here, each its own
  // A library of real code (AddCodeModule): its exports are its own functions, and its entry
  // routine is called when a load maps it.
  bool code = false;
  ExportResolver resolve;
  ModuleEntryRoutine entryRoutine = nullptr;
};

struct ModuleState {
  std::unordered_map<std::string, ModuleDef> modules;  // folded file name -> module
  // The loaded modules by handle: every start and stop of a device looks its library up.
  std::unordered_map<std::uintptr_t, ModuleDef*> loaded;
  // The one looked up last, as `loaded` holds it (0: none): a start and its stop look the same
  // handle up several times over.
  std::uintptr_t lastHandle = 0;
  ModuleDef* lastDef = nullptr;
  bool unknownExist = false;
  std::optional<std::unordered_set<std::string>> image;  // folded names the image lists
  std::uintptr_t nextHandle = 0x400000;
  std::vector<std::pair<std::string, std::string>> entrySlots;  // recording entry i -> module, entry
  EntryHook hook;
  // The library the device manager found last, by the file name it was asked for: a loader's
  // children nearly always name one library. Forgotten by whatever could change what that name
  // finds (an image list, a module made absent or removed).
  std::string lastDeviceName;
  ModuleDef* lastDeviceDef = nullptr;
};

// An object of the library rather than a function-local static: every start and stop reaches it
// several times, and a static's guard costs a call each time. Nothing runs before the library's
// own initialisation that could start a device or load a module.
ModuleState gModules;

inline ModuleState& State() { return gModules; }

// A module nobody described: it exports every non-empty name.
ModuleDef StandIn(std::string_view name) {
  ModuleDef def;
  def.name = std::string(name);
  def.anyExport = true;
  return def;
}

// The loader matches the file name without its directory; a name without extension means ".dll".
// Folded as it is copied, in one pass: every start of a device looks its library up by it.
std::string ModuleKey(std::string_view fileName) {
  std::size_t from = fileName.size();
  while (from > 0 && fileName[from - 1] != '\\' && fileName[from - 1] != '/') --from;
  const std::string_view base = fileName.substr(from);
  const bool bare = !base.empty() && base.find('.') == std::string_view::npos;
  std::string key(base.size() + (bare ? 4 : 0), '\0');
  for (std::size_t i = 0; i < base.size(); ++i) {
    const char c = base[i];
    key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (bare) key.replace(base.size(), 4, ".dll");
  return key;
}

ModuleDef* ByHandle(ModuleHandle module) {
  ModuleState& state = State();
  const auto handle = reinterpret_cast<std::uintptr_t>(module);
  if (handle == state.lastHandle && handle != 0) return state.lastDef;
  const auto found = state.loaded.find(handle);
  if (found == state.loaded.end()) return nullptr;
  state.lastHandle = handle;
  state.lastDef = found->second;
  return found->second;
}

// A handle retired: it names no module from now on.
void Unload(std::uintptr_t handle) {
  ModuleState& state = State();
  state.loaded.erase(handle);
  if (handle == state.lastHandle) {
    state.lastHandle = 0;
    state.lastDef = nullptr;
  }
}

// One load of def undone; the last one retires its handle.
void Release(ModuleDef& def) {
  if (--def.stats.refCount == 0) Unload(def.handle);
}

constexpr std::size_t kEntrySlots = 256;

u32 RecordEntryCall(std::size_t slot, const char16_t* keyPath) {
  const auto& [module, entry] = State().entrySlots.at(slot);
  const std::string key = ToUtf8(keyPath);
  static const detail::OpId kOp = detail::InternOp("Entry");
  detail::CallScope call(kOp, {{"module", module}, {"entry", entry}, {"key", key}});
  if (State().hook) {
    EntryHook hook = State().hook;  // the hook may replace itself
    hook(module, entry, key);
  }
  return call.Return<u32>(0);
}

template <std::size_t Slot>
u32 EntryTrampoline(const char16_t* keyPath) {
  return RecordEntryCall(Slot, keyPath);
}

template <std::size_t... Slots>
constexpr std::array<ChildEntry, sizeof...(Slots)> MakeTrampolines(std::index_sequence<Slots...>) {
  return {&EntryTrampoline<Slots>...};
}

constexpr auto kTrampolines = MakeTrampolines(std::make_index_sequence<kEntrySlots>());

// An image's module list leaves `key` (a folded module name) out. The image decides every
// library, "pcmcia.dll" too: a device whose image lacks it has no Card Services.
bool OutsideImage(const std::string& key) {
  const ModuleState& state = State();
  return state.image && state.image->count(key) == 0;
}

// Why a load of `key` (a folded module name) finds nothing, or kLoads with the module.
ModuleAbsence Find(const std::string& key, std::string_view name, ModuleDef*& def) {
  ModuleState& state = State();
  def = nullptr;
  if (key.empty()) return ModuleAbsence::kNoName;
  auto found = state.modules.find(key);
  if (found != state.modules.end()) ++found->second.stats.lookups;
  if (OutsideImage(key)) return ModuleAbsence::kNotInImage;
  if (found == state.modules.end()) {
    if (!state.unknownExist) return ModuleAbsence::kUnknown;
    found = state.modules.emplace(key, StandIn(name)).first;
    ++found->second.stats.lookups;
  }
  if (found->second.absent) return ModuleAbsence::kAbsent;
  def = &found->second;
  return ModuleAbsence::kLoads;
}

std::uintptr_t Acquire(ModuleDef& def) {
  const bool mapped = def.stats.refCount == 0;
  if (mapped && def.code) {
    def.handle = reinterpret_cast<std::uintptr_t>(OwnModule());
  } else if (mapped) {
    def.handle = State().nextHandle;
    State().nextHandle += 0x10000;
  }
  if (mapped) State().loaded.emplace(def.handle, &def);
  ++def.stats.refCount;
  if (mapped && def.entryRoutine != nullptr) {
    constexpr u32 kProcessAttach = 1;
    def.entryRoutine(reinterpret_cast<ModuleHandle>(def.handle), kProcessAttach, nullptr);
  }
  return def.handle;
}

ModuleHandle Load(detail::OpId op, const char16_t* fileName, std::size_t ModuleStats::*counter) {
  const std::string name = ToUtf8(fileName);
  detail::CallScope call(op, {{"name", name}});
  if (call.Injected()) return call.ReturnFault<ModuleHandle>();
  ModuleDef* def = nullptr;
  if (Find(ModuleKey(name), name, def) != ModuleAbsence::kLoads) {
    return call.Return<ModuleHandle>(nullptr);
  }
  const std::uintptr_t handle = Acquire(*def);
  ++(def->stats.*counter);
  return call.Return(reinterpret_cast<ModuleHandle>(handle));
}

// The export `entry` of a loaded module, or null; an empty name is never an export.
EntryAddress Export(ModuleDef& def, const std::string& entry) {
  if (def.code) return entry.empty() ? nullptr : def.resolve(entry);
  auto found = def.exports.find(entry);
  if (found != def.exports.end()) return found->second;
  if (!def.anyExport || entry.empty()) return nullptr;
  return reinterpret_cast<EntryAddress>(RecordingEntry(def.name, entry));
}

}  // namespace

namespace detail {
void ResetModules() { State() = ModuleState{}; }

ModuleHandle LoadForDevice(std::string_view fileName, ModuleAbsence& why) {
  ModuleState& state = State();
  ModuleDef* def = state.lastDeviceDef;
  if (def != nullptr && fileName == state.lastDeviceName) {
    ++def->stats.lookups;  // as Find counts it
    why = ModuleAbsence::kLoads;
  } else {
    why = Find(ModuleKey(fileName), fileName, def);
    if (why != ModuleAbsence::kLoads) return nullptr;
    state.lastDeviceName.assign(fileName);
    state.lastDeviceDef = def;
  }
  const std::uintptr_t handle = Acquire(*def);
  ++def->stats.deviceLoads;
  return reinterpret_cast<ModuleHandle>(handle);
}

// Without making a recording entry: the device manager calls none, and their number is bounded.
bool HasExport(ModuleHandle module, std::string_view entry) {
  const ModuleDef* def = ByHandle(module);
  if (def == nullptr) return false;
  if (def->code) return CodeExport(module, entry) != nullptr;
  if (!def->exports.empty()) {  // a stand-in has none
    const auto found = def->exports.find(std::string(entry));
    if (found != def->exports.end()) return found->second != nullptr;
  }
  return def->anyExport && !entry.empty();
}

EntryAddress CodeExport(ModuleHandle module, std::string_view entry) {
  const ModuleDef* def = ByHandle(module);
  if (def == nullptr || !def->code || entry.empty()) return nullptr;
  return def->resolve(std::string(entry));
}

bool IsCode(ModuleHandle module) {
  const ModuleDef* def = ByHandle(module);
  return def != nullptr && def->code;
}

std::optional<std::uint64_t> InitResultOf(ModuleHandle module, std::string_view entry) {
  ModuleDef* def = ByHandle(module);
  if (def == nullptr) return std::nullopt;
  if (def->entryResults.empty()) return def->initResult;
  const auto own = def->entryResults.find(std::string(entry));
  return own != def->entryResults.end() ? std::optional<std::uint64_t>(own->second) : def->initResult;
}

const std::string& NameOf(ModuleHandle module) {
  static const std::string kNone;
  ModuleDef* def = ByHandle(module);
  return def == nullptr ? kNone : def->name;
}

void ReleaseForDevice(ModuleHandle module) {
  ModuleDef* def = ByHandle(module);
  if (def == nullptr) return;
  Release(*def);
  ++def->stats.deviceReleases;
}
}  // namespace detail

ModuleAbsence WhyNotLoaded(std::string_view name) {
  ModuleState& state = State();
  const std::string key = ModuleKey(name);
  if (key.empty()) return ModuleAbsence::kNoName;
  if (OutsideImage(key)) return ModuleAbsence::kNotInImage;
  auto found = state.modules.find(key);
  if (found == state.modules.end()) {
    return state.unknownExist ? ModuleAbsence::kLoads : ModuleAbsence::kUnknown;
  }
  return found->second.absent ? ModuleAbsence::kAbsent : ModuleAbsence::kLoads;
}

void SetImageModules(const std::vector<std::string>& names) {
  State().lastDeviceDef = nullptr;
  std::unordered_set<std::string>& image = State().image.emplace();
  for (const std::string& name : names) image.insert(ModuleKey(name));
}

bool ImageGiven() { return State().image.has_value(); }

void SetInitResult(std::string_view name, std::uint64_t result, std::string_view entry) {
  ModuleState& state = State();
  const std::string key = ModuleKey(name);
  auto found = state.modules.find(key);
  if (found == state.modules.end()) {
    found = state.modules.emplace(key, StandIn(std::string(name))).first;
  }
  if (entry.empty()) {
    found->second.initResult = result;
  } else {
    found->second.entryResults[std::string(entry)] = result;
  }
}

void AddAbsentModule(std::string_view name) {
  State().lastDeviceDef = nullptr;
  ModuleDef& def = State().modules[ModuleKey(name)];
  def.name = std::string(name);
  def.exports.clear();
  def.anyExport = false;
  def.absent = true;
}

void AddModule(std::string_view name, std::map<std::string, EntryAddress> exports,
               bool anyExport) {
  ModuleDef& def = State().modules[ModuleKey(name)];
  def.name = std::string(name);
  def.exports = std::move(exports);
  def.anyExport = anyExport;
  def.absent = false;
  def.code = false;
  def.resolve = nullptr;
  def.entryRoutine = nullptr;
}

void AddCodeModule(std::string_view name, ExportResolver resolve,
                   ModuleEntryRoutine entryRoutine) {
  AddModule(name, {});
  ModuleDef& def = State().modules[ModuleKey(name)];
  def.code = true;
  def.resolve = std::move(resolve);
  def.entryRoutine = entryRoutine;
}

void RemoveModule(std::string_view name) {
  ModuleState& state = State();
  const auto found = state.modules.find(ModuleKey(name));
  if (found == state.modules.end()) return;
  if (found->second.stats.refCount > 0) Unload(found->second.handle);
  state.lastDeviceDef = nullptr;
  state.modules.erase(found);
}

void SetUnknownModulesExist(bool exist) { State().unknownExist = exist; }

ModuleStats Module(std::string_view name) {
  auto found = State().modules.find(ModuleKey(name));
  return found == State().modules.end() ? ModuleStats{} : found->second.stats;
}

ChildEntry RecordingEntry(std::string_view module, std::string_view entry) {
  auto& slots = State().entrySlots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].first == module && slots[i].second == entry) return kTrampolines[i];
  }
  if (slots.size() == kEntrySlots) {
    Violation("more than " + std::to_string(kEntrySlots) + " distinct recording entries");
  }
  slots.emplace_back(std::string(module), std::string(entry));
  return kTrampolines[slots.size() - 1];
}

void SetEntryHook(EntryHook hook) { State().hook = std::move(hook); }

}  // namespace hostos

using hostos::detail::CallScope;

ModuleHandle LoadModule(const char16_t* fileName) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("LoadModule");
  return hostos::Load(kOp, fileName, &hostos::ModuleStats::loadModule);
}

ModuleHandle LoadDriverModule(const char16_t* fileName) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("LoadDriverModule");
  return hostos::Load(kOp, fileName, &hostos::ModuleStats::loadDriverModule);
}

EntryAddress FindEntry(ModuleHandle module, const char16_t* entryName) {
  const std::string name = hostos::ToUtf8(entryName);
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("FindEntry");
  CallScope call(kOp, {{"module", hostos::detail::HandleValue(module)}, {"name", name}});
  if (call.Injected()) return call.ReturnFault<EntryAddress>();
  hostos::ModuleDef* def = hostos::ByHandle(module);
  const EntryAddress entry = def == nullptr ? nullptr : hostos::Export(*def, name);
  return call.ReturnShown(entry, hostos::detail::ShownCode(reinterpret_cast<const void*>(entry)));
}

u32 FreeModule(ModuleHandle module) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("FreeModule");
  CallScope call(kOp, {{"module", hostos::detail::HandleValue(module)}});
  hostos::ModuleDef* def = hostos::ByHandle(module);
  if (def != nullptr) {
    call.Arg("name", def->name);
    hostos::Release(*def);
    ++def->stats.frees;
  }
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(def != nullptr ? 1 : 0);
}
