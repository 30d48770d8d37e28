// The device manager: starts a device from its key as the platform does (see host_os.h), records
// every start with a deep copy of its entries and what became of it, stops devices again.
//
//   Start        the driver's call; then the device manager's own work, none of it logged: the
//                device key, the library, the active key, the child's init entry
//   StopDevice   the child's deinit entry, the active key removed, the library released
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host/host_internal.h"

namespace hostos {
namespace {
constexpr char kActiveRoot[] = "Drivers\\Active";
// The values of a device key the device manager reads, in the order ReadDeviceKey gives them.
constexpr std::initializer_list<std::u16string_view> kDeviceKeyNames = {u"Dll", u"Flags", u"Prefix",
                                                                        u"Index"};
// Contexts that init entries return by default: clear of handles, so that a mix-up shows.
constexpr std::uint64_t kContextBase = 0x8000;
constexpr std::uint64_t kFirstHandle = 0x1001;
constexpr std::size_t kPrefixLength = 3;
constexpr std::uint32_t kLastIndex = 9;
constexpr char kBoardHolder[] = "devices.in_use";

// Its active key, its device name and its deinit entry's name are its start record's: a slot is
// made for every handle given out, so it holds no more than a stop needs.
struct LiveDevice {
  bool running = false;
  bool deinit = false;  // the library has its deinit entry
  ModuleHandle module = nullptr;
  std::uint64_t context = 0;
  std::size_t start = 0;      // its record in starts
  detail::HeldKey activeKey;  // its active key, removed without a walk from the root
};

struct DeviceState {
  // Shared with whoever took the records (SharedStarts): a reset gives the OS a store of its own.
  std::shared_ptr<StartList> starts = std::make_shared<StartList>();
  // One slot for every handle given out, at handle - kFirstHandle: a stop finds its device at
  // once, in whatever order devices stop, and the running ones stay in start order. In blocks
  // that never move: a vector doubled to its size writes each slot again at every doubling, into
  // fresh memory each time.
  std::deque<LiveDevice> devices;
  std::set<std::string> failing;  // folded key paths
  std::uint64_t nextHandle = kFirstHandle;
  std::uint64_t nextActive = 0;  // the next active key's number, at least
  // "Drivers\Active" as it was when nextActive was last made to exceed every number in use
  // there (its SubkeyStamp), kept in step through the device manager's own changes.
  std::uint64_t activeStamp = 0;
  // "Drivers\Active" held by its node, read for its stamp at each start without a walk; held
  // again from its path once it lapses (a rename, or a removal by someone else).
  detail::HeldKey activeRoot;
  // The key above the last device key read (a loader's, whose children start one after
  // another), held by its node: a start then walks only its own key's name.
  detail::HeldKey deviceParent;
  std::string deviceParentPath;
  // The numbers the registry knows the device manager's own value names by, and the texts every
  // store of records shares, made at the first start: both last until Reset, which makes this
  // state afresh with the registry and the store.
  struct OwnNames {
    std::uint32_t key, name, hnd, clientInfo;
    SharedText init, deinit, loadModule, loadDriverModule;
    std::uint32_t deviceKey[4];  // kDeviceKeyNames's, in their order
  };
  std::optional<OwnNames> own;
  std::uint64_t inits = 0;  // init entries called
  bool requireDeinit = false;
  bool hndBeforeInit = false;
  std::set<std::string> boardNames;                          // folded device names the board holds
  std::unordered_map<std::string, std::uint64_t> namesHeld;  // folded name -> running handle
  std::uint64_t card = 0;  // the handle of the inserted card's driver, 0 for none
  // The long values the starts were handed, each held once: keyed by the bytes themselves, which
  // the value they map to holds.
  std::unordered_map<std::string_view, SharedBytes> longValues;
  // The last start's "ClientInfo", for the next start handed the same context.
  std::uint64_t clientInfoParam = 0;
  SharedBytes clientInfo;
};

// The slot of a handle given out (checked against the slots first where it may not be one).
std::size_t SlotOf(std::uint64_t handle) { return static_cast<std::size_t>(handle - kFirstHandle); }

// An object of the library rather than a function-local static: every start and stop reaches it
// several times, and a static's guard costs a call each time. Nothing runs before the library's
// own initialisation that could start a device or load a module.
DeviceState gDevices;

inline DeviceState& State() { return gDevices; }

// A string value as the device manager reads it: UTF-16 up to the first NUL; none when the value
// is missing or not a string.
std::optional<std::string> StringValue(const std::optional<detail::ValueView>& value) {
  if (!value || (value->type != kRegTypeString && value->type != kRegTypeExpandString)) {
    return std::nullopt;
  }
  // Nearly always ASCII, a unit a byte, read straight from the bytes: measured first, then
  // copied into room made once.
  const std::uint8_t* data = value->data;
  const std::size_t size = value->size;
  const auto wide = [&] { return ToUtf8(detail::Utf16UpToNul(Bytes(data, data + size))); };
  std::size_t units = 0;
  for (; 2 * units + 1 < size && data[2 * units] != 0; ++units) {
    if (data[2 * units + 1] != 0 || data[2 * units] >= 0x80) return wide();
  }
  // A unit whose low byte is 0 ends the text only when its high byte is 0 too.
  if (2 * units + 1 < size && data[2 * units + 1] != 0) return wide();
  std::string text(units, '\0');
  for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char>(data[2 * i]);
  return text;
}

// A number value; 0 when it is missing or not a 4-byte number.
std::uint32_t NumberValue(const std::optional<detail::ValueView>& value) {
  if (!value || value->type != kRegTypeNumber || value->size != 4) return 0;
  std::uint32_t number = 0;
  for (std::size_t i = 4; i-- > 0;) number = (number << 8) | value->data[i];
  return number;
}

// The values of a device key that the device manager reads, read together where the registry
// keeps them: used before anything of the start can change the registry (a library's entry
// routine, the active key).
struct DeviceKeyValues {
  std::optional<detail::ValueView> dll, flags, prefix, index;
};

// The text as a string value's bytes: its UTF-16 units and a NUL.
Bytes Utf16Bytes(const std::string& text) {
  // ASCII in one pass, the bytes seen or-ed together; anything else converted afresh. Sixteen
  // bytes at a time where the machine has SSE2: every start writes its key path so.
  Bytes out(2 * text.size() + 2);  // the high bytes and the NUL zero
  unsigned char seen = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i seenBytes = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    seenBytes = _mm_or_si128(seenBytes, bytes);
    auto* into = reinterpret_cast<__m128i*>(out.data() + 2 * i);
    _mm_storeu_si128(into, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(into + 1, _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
  }
  if (_mm_movemask_epi8(seenBytes) != 0) seen = 0x80;
#endif
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    seen |= byte;
    out[2 * i] = byte;
  }
  if (seen < 0x80) return out;
  out.clear();
  detail::AppendUtf16(out, ToUtf16(text));
  return out;
}

// Its low 32 bits, as a number value.
Bytes NumberBytes(std::uint64_t number) {
  return detail::NumberData(static_cast<std::uint32_t>(number));
}

// "ClientInfo" as the records hold it: one block of bytes for all the starts handed the same
// context, as a driver's starts nearly always are.
SharedBytes ClientInfoBytes(std::uint64_t param) {
  DeviceState& state = State();
  if (state.clientInfo.empty() || state.clientInfoParam != param) {
    state.clientInfo = NumberBytes(param);
    state.clientInfoParam = param;
  }
  return state.clientInfo;
}

// A fresh numbered subkey of "Drivers\Active", made: above every number in use and every one
// given out. Only a change by someone else (an import, a test, a child's init) makes it read the
// numbers in use again: the device manager's own keys are all below nextActive, and its own
// changes keep the stamp in step.
std::string MakeActiveKey(detail::HeldKey& made) {
  DeviceState& state = State();
  if (!detail::Holds(state.activeRoot)) {
    detail::ReleaseKey(state.activeRoot);
    state.activeRoot = detail::HoldKey(kActiveRoot);
  }
  const std::uint64_t stamp = detail::SubkeyStamp(state.activeRoot);
  if (stamp != state.activeStamp) {
    for (const std::string& name : SubkeyNames(kActiveRoot)) {
      std::uint64_t number = 0;
      bool digits = !name.empty() && name.size() <= 9;
      for (char c : name) {
        digits = digits && c >= '0' && c <= '9';
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (digits) state.nextActive = std::max(state.nextActive, number + 1);
    }
  }
  const std::uint64_t next = state.nextActive++;
  // "Drivers\Active\%02llu", without a formatted print, and made as a string once.
  constexpr std::size_t kRootLength = sizeof kActiveRoot - 1;
  char text[kRootLength + 2 + 24];
  std::memcpy(text, kActiveRoot, kRootLength);
  text[kRootLength] = '\\';
  const std::size_t nameAt = kRootLength + 1;
  char* digits = text + nameAt;
  if (next < 10) *digits++ = '0';
  char* end = std::to_chars(digits, text + sizeof text, next).ptr;
  std::string path(text, static_cast<std::size_t>(end - text));
  // Made under the held "Drivers\Active" by its name; by the path when there was none to hold.
  const std::uint64_t madeStamp =
      detail::CreateSubkeyStamped(state.activeRoot, std::string_view(path).substr(nameAt), made);
  state.activeStamp = madeStamp != 0 ? madeStamp : detail::CreateKeyStamped(path, made);
  return path;
}

// Removes one of the device manager's own active keys, by its node while that still is the key
// at its path, else by the path; the numbering stays in step unless "Drivers\Active" changed
// behind its back since it last looked.
void RemoveActiveKey(detail::HeldKey& held, const std::string& path) {
  DeviceState& state = State();
  auto [before, after] = detail::DeleteKeyStamped(held);
  if (before == 0) {
    detail::ReleaseKey(held);
    std::tie(before, after) = detail::DeleteKeyStamped(path);
  }
  if (before != 0 && before == state.activeStamp) state.activeStamp = after;
}

const DeviceState::OwnNames& Own() {
  DeviceState& state = State();
  if (!state.own) {
    StartList& store = *state.starts;
    state.own = DeviceState::OwnNames{ValueNameNumber("Key"),
                                      ValueNameNumber("Name"),
                                      ValueNameNumber("Hnd"),
                                      ValueNameNumber("ClientInfo"),
                                      store.Share("Init"),
                                      store.Share("Deinit"),
                                      store.Share("LoadModule"),
                                      store.Share("LoadDriverModule"),
                                      {}};
    std::uint32_t* number = state.own->deviceKey;
    for (std::u16string_view name : kDeviceKeyNames) *number++ = ValueNameNumber(ToUtf8(name));
  }
  return *state.own;
}

// Written on the active key held in `key`, without a walk of its path; nameNumber:
// ValueNameNumber(value.name).
void WriteActiveValue(StartRecord& record, detail::HeldKey& key, std::uint32_t nameNumber,
                      ParamCopy value) {
  const Bytes& data = value.data;
  detail::SetHeldValue(key, record.activeKey, nameNumber, value.name, value.type, data.data(),
                       data.size());
  record.activeValues.push_back(std::move(value));
}

// The child's own code: an entry of a module of the emulated OS records its call and gives the
// module's init result (or a fresh context).
std::uint64_t CallInit(const StartRecord& record, ModuleHandle module, std::uint64_t param) {
  static const auto kShape =
      detail::OwnCallShape("DeviceInit", {"module", "entry", "key", "param"});
  detail::CallScope call(kShape, {std::string_view(record.dll), std::string_view(record.initEntry),
                                  std::string_view(record.activeKey), param});
  DeviceState& state = State();
  ++state.inits;
  const std::uint64_t result =
      detail::InitResultOf(module, record.initEntry).value_or(kContextBase + state.inits);
  return call.Return(result);
}

std::uint64_t CallDeinit(const LiveDevice& device, const StartRecord& record) {
  static const auto kShape = detail::OwnCallShape("DeviceDeinit", {"module", "entry", "context"});
  detail::CallScope call(kShape, {std::string_view(detail::NameOf(device.module)),
                                  std::string_view(record.deinitEntry), device.context});
  return call.Return<u32>(1);
}

// Who holds the device name `folded`: the board, a running device's key, or "".
std::string HolderOf(const std::string& folded) {
  DeviceState& state = State();
  if (state.boardNames.count(folded) != 0) return kBoardHolder;
  const auto found = state.namesHeld.find(folded);
  if (found == state.namesHeld.end()) return "";
  return (*state.starts)[state.devices[SlotOf(found->second)].start].key;
}

// The device name from "Prefix" and "Index"; false with the record's fate set when the start is
// refused. A device without "Prefix" gets no name.
bool NameDevice(StartRecord& record, const DeviceKeyValues& values) {
  StartList& store = *State().starts;
  const std::optional<std::string> prefix = StringValue(values.prefix);
  if (!prefix || prefix->empty()) return true;
  record.prefix = store.Share(*prefix);
  if (ToUtf16(*prefix).size() != kPrefixLength) {
    record.fate = StartFate::kBadPrefix;
    return false;
  }
  const std::optional<detail::ValueView>& index = values.index;
  if (index) {
    if (index->type != kRegTypeNumber || index->size != 4) {
      record.nameProblem = store.Share("Index is not a dword");
      record.fate = StartFate::kBadIndex;
      return false;
    }
    const std::uint32_t number = NumberValue(index);
    if (number > kLastIndex) {
      record.nameProblem =
          store.Share("Index " + std::to_string(number) + ": the device manager takes 0 to 9");
      record.fate = StartFate::kBadIndex;
      return false;
    }
    record.index = number;
    record.deviceName = store.Share(*prefix + std::to_string(number) + ":");
    record.nameHolder = store.Share(HolderOf(detail::Fold(record.deviceName)));
    if (!record.nameHolder.empty()) {
      record.fate = StartFate::kNameInUse;
      return false;
    }
    return true;
  }
  // No "Index": the lowest free one from 1 to 9, then 0 (the platform leaves the rule open).
  for (std::uint32_t i = 0; i <= kLastIndex; ++i) {
    const std::uint32_t number = (i + 1) % (kLastIndex + 1);
    const std::string name = *prefix + std::to_string(number) + ":";
    if (!HolderOf(detail::Fold(name)).empty()) continue;
    record.index = number;
    record.indexChosen = true;
    record.deviceName = store.Share(name);
    return true;
  }
  record.fate = StartFate::kNoFreeIndex;
  return false;
}

// A code library's init entry, called for real: Init(active key path).
std::uint64_t CallCodeInit(StartRecord& record, ModuleHandle module) {
  using InitFn = void* (*)(const char16_t*);
  const auto init = reinterpret_cast<InitFn>(detail::CodeExport(module, record.initEntry));
  const std::u16string path = ToUtf16(record.activeKey);
  record.initAt = Calls().size();
  void* context = init(path.c_str());
  record.initEnd = Calls().size();
  return reinterpret_cast<std::uintptr_t>(context);
}

std::uint64_t CallCodeDeinit(const LiveDevice& device, const StartRecord& record) {
  using DeinitFn = std::uintptr_t (*)(void*);
  const auto deinit =
      reinterpret_cast<DeinitFn>(detail::CodeExport(device.module, record.deinitEntry));
  return deinit(reinterpret_cast<void*>(static_cast<std::uintptr_t>(device.context)));
}

// "Dll", "Flags", "Prefix" and "Index" of the device key at `path`, into read[0] to read[3];
// false when there is no such key. Through the key above it when that is the one read last.
bool ReadDeviceKey(const std::string& path, std::optional<detail::ValueView>* read) {
  DeviceState& state = State();
  const std::size_t split = path.rfind('\\');
  // A path with an empty last step or none above it is read as it is, as the registry reads it.
  if (split == std::string::npos || split == 0 || split + 1 == path.size() ||
      path[split - 1] == '\\') {
    return detail::GetValueViews(path, kDeviceKeyNames, read);
  }
  const std::string_view parent(path.data(), split);
  if (!detail::Holds(state.deviceParent) || parent != state.deviceParentPath) {
    detail::ReleaseKey(state.deviceParent);
    state.deviceParent = detail::HoldKey(parent);
    state.deviceParentPath.assign(parent);
  }
  if (!detail::Holds(state.deviceParent)) return detail::GetValueViews(path, kDeviceKeyNames, read);
  const std::uint32_t* const numbers = Own().deviceKey;
  return detail::GetValueViews(state.deviceParent, std::string_view(path).substr(split + 1),
                               numbers, kDeviceKeyNames.size(), read);
}

// The device manager's work for one start; the record says how far it got.
std::uint64_t StartFromKey(StartRecord& record, std::uint64_t param, std::size_t at) {
  DeviceState& state = State();
  if (!state.failing.empty() && state.failing.count(detail::Fold(record.key)) != 0) {
    record.fate = StartFate::kRefused;
    return 0;
  }
  std::optional<detail::ValueView> read[4];
  if (!ReadDeviceKey(record.key, read)) {
    record.fate = StartFate::kNoKey;
    return 0;
  }
  const DeviceKeyValues values{read[0], read[1], read[2], read[3]};
  const std::optional<std::string> dll = StringValue(values.dll);
  record.flags = NumberValue(values.flags);
  if (!dll || dll->empty()) {
    record.fate = StartFate::kNoDll;
    return 0;
  }
  StartList& store = *state.starts;
  record.dll = store.Share(*dll);
  if ((record.flags & kFlagSkip) != 0) {
    record.fate = StartFate::kNotLoaded;
    return 0;
  }
  if (!NameDevice(record, values)) return 0;
  const DeviceState::OwnNames& own = Own();
  record.via = (record.flags & kFlagLoadModule) != 0 ? own.loadModule : own.loadDriverModule;
  record.attachAt = Calls().size();
  ModuleHandle module = detail::LoadForDevice(record.dll, record.absence);
  if (module == nullptr) {
    record.fate = StartFate::kNoLibrary;
    return 0;
  }
  record.realExports = detail::IsCode(module);
  if (!record.prefix.empty() && (record.flags & kFlagNakedEntries) == 0) {
    record.initEntry = store.Share(record.prefix.str() + "_Init");
    record.deinitEntry = store.Share(record.prefix.str() + "_Deinit");
  } else {
    record.initEntry = own.init;
    record.deinitEntry = own.deinit;
  }
  for (const SharedText* entry : {&record.initEntry, &record.deinitEntry}) {
    if (entry == &record.deinitEntry && !state.requireDeinit) break;
    if (!detail::HasExport(module, *entry)) {
      detail::ReleaseForDevice(module);
      record.fate = StartFate::kNoInitEntry;
      record.missingEntry = *entry;
      return 0;
    }
  }

  const std::uint64_t handle = state.nextHandle++;
  state.devices.emplace_back();
  // Room for the values written below, given once: "Key", "Name" and "Hnd" where they go before
  // init, and the entries (at most) or "ClientInfo".
  const std::size_t named = record.deviceName.empty() ? 0 : 1;
  const std::size_t hndFirst = state.hndBeforeInit ? 1 : 0;
  const std::size_t written = 1 + named + hndFirst + (record.params ? record.params->size() : 1);
  record.activeValues.reserve(written);
  detail::HeldKey activeKey;
  record.activeKey = MakeActiveKey(activeKey);
  // The key's own list likewise, with "Hnd" where it goes after init.
  detail::ReserveHeldValues(activeKey, written + 1 - hndFirst);
  WriteActiveValue(record, activeKey, own.key, {"Key", kRegTypeString, 0, Utf16Bytes(record.key)});
  if (!record.deviceName.empty()) {
    WriteActiveValue(record, activeKey, own.name,
                     {"Name", kRegTypeString, 0, Utf16Bytes(record.deviceName)});
  }
  if (state.hndBeforeInit) {
    WriteActiveValue(record, activeKey, own.hnd, {"Hnd", kRegTypeNumber, 4, NumberBytes(handle)});
  }
  if (!record.params) {
    WriteActiveValue(record, activeKey, own.clientInfo,
                     {"ClientInfo", kRegTypeNumber, 4, ClientInfoBytes(param)});
  } else {
    // The device manager's own values keep theirs.
    for (const ParamCopy& entry : *record.params) {
      const std::string name = detail::Fold(entry.name);
      if (name == "key" || name == "hnd" || (name == "name" && !record.deviceName.empty()))
        continue;
      WriteActiveValue(record, activeKey, ValueNameNumber(entry.name), entry);
    }
  }
  for (ParamCopy& value : record.activeValues)
    value.size = static_cast<std::uint32_t>(value.data.size());

  const std::uint64_t context =
      record.realExports ? CallCodeInit(record, module) : CallInit(record, module, param);
  record.initResult = context;
  if (context == 0) {
    RemoveActiveKey(activeKey, record.activeKey);
    detail::ReleaseForDevice(module);
    record.fate = StartFate::kInitFailed;
    return 0;
  }
  if (!state.hndBeforeInit) {
    const Bytes hnd = NumberBytes(handle);
    detail::SetHeldValue(activeKey, record.activeKey, own.hnd, "Hnd", kRegTypeNumber, hnd.data(),
                         hnd.size());
  }
  if ((record.flags & kFlagFreeAfterEntry) != 0) {
    RemoveActiveKey(activeKey, record.activeKey);
    detail::ReleaseForDevice(module);
    record.fate = StartFate::kReleased;
    return 0;
  }
  const bool hasDeinit = detail::HasExport(module, record.deinitEntry);
  state.devices[SlotOf(handle)] = {true, hasDeinit, module, context, at, activeKey};
  if (!record.deviceName.empty()) state.namesHeld[detail::Fold(record.deviceName)] = handle;
  record.handle = handle;
  return handle;
}

// A start's record, made in its place at the end of Starts() and filled in there, never moved: a
// hook sees it while the child's init runs (a start that init makes leaves it where it is).
StartRecord& NewRecord(std::size_t call, std::string key,
                       std::optional<std::vector<ParamCopy>> params) {
  StartRecord& record = State().starts->emplace_back();
  record.call = call;
  record.key = std::move(key);
  record.params = std::move(params);
  return record;
}

DeviceHandle Start(detail::CallScope& call, const char16_t* keyPath,
                   std::optional<std::vector<ParamCopy>> params, std::uint64_t param) {
  const std::size_t at = State().starts->size();
  StartRecord& record = NewRecord(call.Index(), ToUtf8(keyPath), std::move(params));
  if (call.Injected()) {
    record.fate = StartFate::kInjected;
    return call.ReturnFault<DeviceHandle>();
  }
  const std::uint64_t handle = StartFromKey(record, param, at);
  return call.Return(reinterpret_cast<DeviceHandle>(static_cast<std::uintptr_t>(handle)));
}

// Stops the running device of that handle: its deinit entry, its active key, its library.
bool Stop(std::uint64_t handle) {
  DeviceState& state = State();
  auto& devices = state.devices;
  const bool known = handle >= kFirstHandle && handle - kFirstHandle < devices.size() &&
                     devices[SlotOf(handle)].running;
  if (!known) return false;
  // Taken out of its slot first: the child's deinit may start or stop devices itself.
  LiveDevice stopped = std::exchange(devices[SlotOf(handle)], {});
  // Where it is for as long as the store is: the starts a deinit makes are added after it.
  StartRecord& record = (*state.starts)[stopped.start];
  // A device named holds its name until it stops.
  if (!record.deviceName.empty()) state.namesHeld.erase(detail::Fold(record.deviceName));
  record.stopped = true;
  if (stopped.deinit) {
    record.deinitResult = detail::IsCode(stopped.module) ? CallCodeDeinit(stopped, record)
                                                         : CallDeinit(stopped, record);
  }
  RemoveActiveKey(stopped.activeKey, record.activeKey);
  detail::ReleaseForDevice(stopped.module);
  return true;
}

// A value longer than this is held once for all the starts and entries that carry it: a driver may
// hand one long value to every child, or name it many times in one list.
constexpr std::size_t kSharedFromBytes = 256;

SharedBytes Shared(const std::uint8_t* data, std::size_t size) {
  const auto copied = [data, size] {
    Bytes bytes(size);
    std::copy_n(data, size, bytes.begin());
    return SharedBytes(std::move(bytes));
  };
  if (size <= kSharedFromBytes) return copied();
  auto& held = State().longValues;
  const auto found = held.find(std::string_view(reinterpret_cast<const char*>(data), size));
  if (found != held.end()) return found->second;
  SharedBytes copy = copied();
  held.emplace(std::string_view(reinterpret_cast<const char*>(copy.data()), copy.size()), copy);
  return copy;
}

// The device manager reads each entry it is handed; an entry that claims more bytes than its heap
// block holds would be read past the block's end.
ParamCopy CopyParam(const ChildParam& param) {
  ParamCopy copy{ToUtf8(param.name), param.type, param.size, {}};
  if (param.data != nullptr && param.size != 0) {
    if (IsLiveBlock(param.data) && BlockSize(param.data) < param.size) {
      Violation("parameter \"" + copy.name + "\" claims " + std::to_string(param.size) +
                " bytes of a " + std::to_string(BlockSize(param.data)) + "-byte block");
    }
    copy.data = Shared(param.data, param.size);
  }
  return copy;
}

}  // namespace

namespace detail {
void ResetDevices() {
  DeviceState& state = State();
  ReleaseKey(state.activeRoot);
  ReleaseKey(state.deviceParent);
  for (LiveDevice& device : state.devices) ReleaseKey(device.activeKey);
  state = DeviceState{};
}
}  // namespace detail

const StartList& Starts() { return *State().starts; }
std::shared_ptr<const StartList> SharedStarts() { return State().starts; }
std::vector<std::uint64_t> LiveDevices() {
  std::vector<std::uint64_t> out;
  const std::deque<LiveDevice>& devices = State().devices;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].running) out.push_back(kFirstHandle + i);
  }
  return out;
}
void FailStart(std::string_view key) { State().failing.insert(detail::Fold(key)); }
void RequireDeinitEntry(bool required) { State().requireDeinit = required; }
void SetNamesInUse(const std::vector<std::string>& names) {
  for (const std::string& name : names) State().boardNames.insert(detail::Fold(name));
}
void WriteHndBeforeInit(bool before) { State().hndBeforeInit = before; }

std::uint64_t InsertCard(std::string_view deviceKey, std::uint8_t socket, std::uint8_t function,
                         const std::vector<ParamCopy>& entries) {
  std::vector<ParamCopy> params{{"Sckt", kRegTypeBinary, 2, {socket, function}}};
  params.insert(params.end(), entries.begin(), entries.end());
  const std::size_t at = State().starts->size();
  // The next call: the bus's start is none of the driver's.
  StartRecord& record = NewRecord(Calls().size(), std::string(deviceKey), std::move(params));
  const std::uint64_t handle = StartFromKey(record, 0, at);
  State().card = handle;
  return handle;
}

void RemoveCard() {
  const std::uint64_t card = State().card;
  State().card = 0;
  if (card != 0) Stop(card);
}

}  // namespace hostos

using hostos::detail::CallScope;

DeviceHandle StartDevice(const char16_t* keyPath, u32 context) {
  static const auto kShape = hostos::detail::PlatformCallShape("StartDevice", {"key", "context"});
  CallScope call(kShape, {keyPath, std::uint64_t{context}});
  return hostos::Start(call, keyPath, std::nullopt, context);
}

DeviceHandle StartDeviceWithParams(const char16_t* keyPath, ChildParam* params, u32 count,
                                   void* context) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("StartDeviceWithParams");
  CallScope call(kOp, {{"key", keyPath},
                       {"count", std::uint64_t{count}},
                       {"context", hostos::detail::ShownBlock(context)}});
  std::vector<hostos::ParamCopy> copies;
  for (u32 i = 0; params != nullptr && i < count; ++i)
    copies.push_back(hostos::CopyParam(params[i]));
  return hostos::Start(call, keyPath, std::move(copies), hostos::detail::ShownBlock(context));
}

u32 StopDevice(DeviceHandle device) {
  const std::uint64_t handle = hostos::detail::HandleValue(device);
  static const auto kShape = hostos::detail::PlatformCallShape("StopDevice", {"handle"});
  CallScope call(kShape, {handle});
  const bool known = hostos::Stop(handle);
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(known ? 1 : 0);
}

KeyHandle OpenOwnDriverKey(const char16_t* activeKeyPath) {
  static const hostos::detail::OpId kOp = hostos::detail::InternPlatformOp("OpenOwnDriverKey");
  CallScope call(kOp, {{"active", activeKeyPath}});
  if (call.Injected()) return call.ReturnFault<KeyHandle>();
  // The device key is the one that "Key" of the active key names.
  const std::optional<hostos::Value> named = hostos::GetValue(hostos::ToUtf8(activeKeyPath), "Key");
  if (!named || named->data.size() < 2) return call.Return<KeyHandle>(nullptr);
  const std::u16string path = hostos::detail::Utf16UpToNul(named->data);
  KeyHandle key = hostos::detail::OpenForDriver(path);
  if (key != nullptr) call.Arg("key", hostos::detail::HandleValue(key));
  return call.Return(key);
}
