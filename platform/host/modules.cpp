// Modules: libraries registered in-process by name with their exports, loaded and released with a
// reference count, and the recording entry functions that stand in for child libraries' code.
#include <array>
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
};

struct ModuleState {
  std::map<std::string, ModuleDef> modules;  // folded file name -> module
  bool unknownExist = false;
  std::uintptr_t nextHandle = 0x400000;
  std::vector<std::pair<std::string, std::string>> entrySlots;  // recording entry i -> module, entry
  EntryHook hook;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

// The loader matches the file name without its directory; a name without extension means ".dll".
std::string ModuleKey(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("\\/");
  std::string base(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  if (base.find('.') == std::string::npos) base += ".dll";
  return detail::Fold(base);
}

ModuleDef* ByHandle(ModuleHandle module) {
  for (auto& [key, def] : State().modules) {
    if (def.handle == reinterpret_cast<std::uintptr_t>(module) && def.stats.refCount > 0) return &def;
  }
  return nullptr;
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

ModuleHandle Load(detail::OpId op, const char16_t* fileName, std::size_t ModuleStats::*counter) {
  const std::string name = ToUtf8(fileName);
  detail::CallScope call(op, {{"name", name}});
  if (call.Injected()) return call.ReturnFault<ModuleHandle>();
  ModuleState& state = State();
  const std::string key = ModuleKey(name);
  auto found = state.modules.find(key);
  if (found == state.modules.end()) {
    if (!state.unknownExist) return call.Return<ModuleHandle>(nullptr);
    found = state.modules.emplace(key, ModuleDef{name, {}, true, false, {}, 0}).first;
  }
  ModuleDef& def = found->second;
  if (def.absent) return call.Return<ModuleHandle>(nullptr);
  if (def.stats.refCount == 0) {
    def.handle = state.nextHandle;
    state.nextHandle += 0x10000;
  }
  ++def.stats.refCount;
  ++(def.stats.*counter);
  return call.Return(reinterpret_cast<ModuleHandle>(def.handle));
}

}  // namespace

namespace detail {
void ResetModules() { State() = ModuleState{}; }
}  // namespace detail

void AddAbsentModule(std::string_view name) {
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
}

void RemoveModule(std::string_view name) { State().modules.erase(ModuleKey(name)); }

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
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("LoadModule");
  return hostos::Load(kOp, fileName, &hostos::ModuleStats::loadModule);
}

ModuleHandle LoadDriverModule(const char16_t* fileName) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("LoadDriverModule");
  return hostos::Load(kOp, fileName, &hostos::ModuleStats::loadDriverModule);
}

EntryAddress FindEntry(ModuleHandle module, const char16_t* entryName) {
  const std::string name = hostos::ToUtf8(entryName);
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("FindEntry");
  CallScope call(kOp, {{"module", hostos::detail::HandleValue(module)}, {"name", name}});
  if (call.Injected()) return call.ReturnFault<EntryAddress>();
  hostos::ModuleDef* def = hostos::ByHandle(module);
  if (def == nullptr) return call.Return<EntryAddress>(nullptr);
  auto found = def->exports.find(name);
  if (found != def->exports.end()) return call.Return(found->second);
  if (!def->anyExport) return call.Return<EntryAddress>(nullptr);
  return call.Return(reinterpret_cast<EntryAddress>(hostos::RecordingEntry(def->name, name)));
}

u32 FreeModule(ModuleHandle module) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("FreeModule");
  CallScope call(kOp, {{"module", hostos::detail::HandleValue(module)}});
  hostos::ModuleDef* def = hostos::ByHandle(module);
  if (def != nullptr) {
    call.Arg("name", def->name);
    --def->stats.refCount;
    ++def->stats.frees;
  }
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(def != nullptr ? 1 : 0);
}
