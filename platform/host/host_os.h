// The emulated OS: the control interface through which tests and the simulator build the world
// the driver runs in, make its calls fail, and read back what it did.
//
// Divisions (one source file each):
//   call log and fault injection  call_log.cpp
//   registry                      registry.cpp
//   heap                          heap.cpp
//   modules and entry recorders   modules.cpp
//   device manager                devices.cpp (its records: start_list.cpp)
//   Card Services and the card    card_services.cpp
//   clock, last error, debug      misc.cpp
//
// The state is process-wide, as the device's is, and not guarded by locks: the driver runs on one
// thread. Reset() returns everything to a fresh boot. Paths and names are UTF-8 here and compare
// without regard to ASCII case; the driver sees UTF-16.
#ifndef VEXAMF_PLATFORM_HOST_HOST_OS_H
#define VEXAMF_PLATFORM_HOST_HOST_OS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/host/shared_bytes.h"
#include "platform/platform.h"

namespace hostos {

// Back to a fresh boot: empty registry, no blocks, no modules, no devices, empty log, no faults,
// virtual time 0, last error 0. Aborts if blocks are still live only when asked to (see Heap).
void Reset();
// The same but for the registry, which stays as it is: one built while its files were read.
void ResetAllButRegistry();

// A broken contract (a foreign or doubly freed block, a buffer overrun): prints and aborts, so the
// test that caused it stops loudly.
[[noreturn]] void Violation(const std::string& what);

// ---- Call log and fault injection ---------------------------------------------------------------

using ArgValue = std::variant<std::uint64_t, std::string>;

struct Call {
  std::string op;                                      // the operation's name, e.g. "EnumSubkey"
  std::vector<std::pair<std::string, ArgValue>> args;  // its arguments, in call order
  std::uint64_t result = 0;                            // its result; handles as their value
  bool injected = false;                               // the result came from FailAt

  const ArgValue* Find(std::string_view name) const;
  std::string Text(std::string_view name) const;     // "" when absent or a number
  std::uint64_t Number(std::string_view name) const;  // 0 when absent or a text
};

// The log as a sequence of Call, live: it grows as calls are made. Its size costs nothing; the
// first look at a call builds every call not yet built, and from then on until Reset() the log
// keeps its Call values up to date as it goes (references and iterators behave as a vector's).
class CallList {
 public:
  using value_type = Call;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const Call&;
  using const_reference = const Call&;
  using iterator = std::vector<Call>::const_iterator;
  using const_iterator = std::vector<Call>::const_iterator;

  CallList() = default;
  CallList(const CallList&) = delete;  // a copy would look like a snapshot and be none
  CallList& operator=(const CallList&) = delete;

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const std::vector<Call>& Vector() const;
  // For the readers that take the log as a vector.
  operator const std::vector<Call>&() const { return Vector(); }

  const Call& operator[](std::size_t i) const { return Vector()[i]; }
  const Call& at(std::size_t i) const { return Vector().at(i); }
  const Call& front() const { return Vector().front(); }
  const Call& back() const { return Vector().back(); }
  const_iterator begin() const { return Vector().begin(); }
  const_iterator end() const { return Vector().end(); }
};

// Every call the driver made since Reset(), in order. The UTF-16 length and copy are not logged.
const CallList& Calls();
// The same calls moved out of the log rather than copied, for a reader that keeps them past it
// (a run's findings): a log of many calls is then held once. Calls() builds them again if asked.
std::vector<Call> TakeCalls();
std::vector<Call> CallsOf(std::string_view op);

// One line per call: op(arg=value,...)=result, with "!" after the result when it was injected.
std::string Describe(const Call& call);

// The calls described one per element, leaving out the operations named in skip.
std::vector<std::string> Trace(const std::vector<std::string>& skip = {});

// How often op was called since Reset(), injected calls included.
std::size_t CallCount(std::string_view op);

// The k-th call (from 1, counted since Reset) of op returns result instead of doing its work.
// Operations whose result the driver ignores (CloseKey, FreeBlock, FreeModule, StopDevice, WaitMs,
// DebugPrint) still do their work and only report the chosen result.
void FailAt(std::string_view op, std::size_t k, std::uint64_t result);
bool FaultFired();  // some FailAt has been reached

// Runs at the start of every logged call, before the operation does its work: a test can change
// the world between two calls the driver makes.
void SetCallHook(std::function<void(const Call& call)> hook);

// ---- Reading the log in place ----
//
namespace detail {
// One argument as the log holds it for reading (the log's own layout; see CallRef).
// A number's entry has its name, isNumber and number alone set (the rest is left as it is: the
// log writes one for most arguments of every call); a text's has all but number.
struct LoggedArg {
  static constexpr std::size_t kHeldBytes = 16;

  std::uint32_t name;
  bool isNumber;
  union {
    std::uint64_t number;
    std::size_t at;  // a text's, where the log keeps it encoded (read when text and wide are null)
    // A short text's bytes, kept in the entry itself, where text points: most names are short,
    // and the log then writes them once, beside what says where they are. Valid while the log
    // holds the entry (as the log's other bytes are); a copy of it points here too.
    char held[kHeldBytes];
  };
  const char* text;    // its bytes, for a text kept as UTF-8 in one run; else null
  std::size_t length;  // in units
  const char* wide;    // or its UTF-16 units, as bytes, where the log keeps them so
};
struct CallRefAccess;  // the log's own making of a CallRef from a record at hand
}  // namespace detail

// An argument's name looked up once, for readers that ask for it in call after call. It
// remembers where among a call's arguments it was found last, and looks there first: a reader
// that keeps one ArgName for each operation it reads finds most arguments at the first look.
// One reader's own: not shared between threads.
class ArgName {
 public:
  explicit ArgName(std::string_view name);
  std::uint32_t Id() const { return id_; }

 private:
  friend class CallRef;
  std::uint32_t id_;
  mutable std::uint32_t lastAt_ = 0;
};

// A logged call read where the log keeps it, without building a Call: the analyses of a run
// with millions of calls look at a few numbers of each and build text only where they need it.
// It reads the log in place: use it before the next call is logged (a listener's, while the
// listener runs), and Build a Call to keep.
class CallRef {
 public:
  explicit CallRef(std::size_t index);  // the call as the log holds it now
  CallRef(const CallRef& other) { *this = other; }
  CallRef& operator=(const CallRef& other);
  std::size_t Index() const { return index_; }  // in Calls()
  std::uint32_t Op() const { return op_; }      // as OpCode gives it
  std::string_view OpName() const;
  std::uint64_t Result() const { return result_; }
  bool Injected() const { return injected_; }
  bool Has(std::string_view name) const;
  std::uint64_t Number(std::string_view name) const;  // 0 when absent or a text
  std::string Text(std::string_view name) const;      // "" when absent or a number
  bool Has(const ArgName& name) const { return Find(name) != nullptr; }
  std::uint64_t Number(const ArgName& name) const {
    const Arg* arg = Find(name);
    return arg == nullptr || !arg->isNumber ? 0 : arg->number;
  }
  std::string Text(const ArgName& name) const;
  // The text where the log keeps it, when it is kept as UTF-8 in one run of bytes (most are:
  // ASCII ones); valid until the next call is logged. None otherwise: Text then builds it.
  std::optional<std::string_view> TextView(const ArgName& name) const {
    const Arg* arg = Find(name);
    if (arg == nullptr || arg->isNumber || arg->text == nullptr) return std::nullopt;
    return std::string_view(arg->text, arg->length);
  }
  Call Build() const;

 private:
  // The arguments are read where the log holds them as entries, or else the first ones are
  // copied here: reading a number takes no call into the log either way.
  friend struct detail::CallRefAccess;
  using Arg = detail::LoggedArg;
  CallRef() {}  // NOLINT(modernize-use-equals-default): copies_ left unset, as below
  static std::string TextOf(const Arg* arg);
  static constexpr std::size_t kHeld = 8;

  const Arg* Find(std::uint32_t name) const {
    for (std::size_t i = 0; i < held_; ++i) {
      if (args_[i].name == name) return &args_[i];
    }
    return allHeld_ ? nullptr : FindBeyond(name);
  }
  const Arg* Find(const ArgName& name) const {
    const std::uint32_t at = name.lastAt_;
    if (at < held_ && args_[at].name == name.id_) return &args_[at];
    for (std::size_t i = 0; i < held_; ++i) {
      if (args_[i].name == name.id_) {
        name.lastAt_ = static_cast<std::uint32_t>(i);
        return &args_[i];
      }
    }
    return allHeld_ ? nullptr : FindBeyond(name.id_);
  }
  const Arg* FindBeyond(std::uint32_t name) const;  // among the ones not held
  void HoldDecoded();  // copies the first arguments of a call decoded for it

  std::size_t index_ = 0;
  std::uint32_t op_ = 0;
  bool injected_ = false;
  bool allHeld_ = true;
  std::uint64_t result_ = 0;
  std::size_t held_ = 0;
  const Arg* args_ = copies_;  // held_ of them: the log's entries, or copies_
  Arg copies_[kHeld];          // left unset where not used: a call is read millions of times
  mutable Arg beyond_;         // what FindBeyond found; unset until then
};

// The code of an operation's name, for comparing with CallRef::Op (codes outlive Reset).
std::uint32_t OpCode(std::string_view op);

// The call at index, which the log must still keep (see KeepCalls).
CallRef LoggedCall(std::size_t index);

// Called once for every call when it has returned and every call before it has: in log order,
// each with its result and all its arguments. Reset() removes it.
void SetCallListener(std::function<void(const CallRef& call)> listener);

// With false, the log forgets each call once the listener has seen it: a run then takes memory
// for the calls in progress only. Calls(), CallsOf and Trace may not be used then; counts,
// faults and the listener work as before. Reset() keeps calls again.
void KeepCalls(bool keep);

// The number the log shows for a host address the driver holds (a live heap block, an entry point
// or callback the log has shown): the emulated OS numbers them, so that runs log the same bytes.
// Any other address shows as itself.
std::uint64_t ShownAddress(const void* address);
// The live heap block that the log shows as `shown` (an AllocBlock result), or null.
void* BlockShownAs(std::uint64_t shown);

// For the parts of the host that record calls (Card Services, the recording trace sink).
std::size_t BeginCall(std::string op, std::vector<std::pair<std::string, ArgValue>> args);
void AddArg(std::size_t call, std::string name, ArgValue value);
void EndCall(std::size_t call, std::uint64_t result, bool injected = false);
std::optional<std::uint64_t> TakeFault(std::string_view op);  // counts the call

// ---- Registry -----------------------------------------------------------------------------------

struct Value {
  std::uint32_t type = 0;
  Bytes data;
};

void CreateKey(std::string_view path);   // with every missing ancestor
bool DeleteKey(std::string_view path);   // with its subtree; false when absent
bool RenameKey(std::string_view path, std::string_view newName);
bool KeyExists(std::string_view path);
void SetValue(std::string_view key, std::string_view name, std::uint32_t type, Bytes data);
// The same with the bytes copied from `data`.
void SetValue(std::string_view key, std::string_view name, std::uint32_t type,
              const std::uint8_t* data, std::size_t size);
// The same with the bytes left where they are (those past a value's inline room): they must stay
// as they are for as long as the registry holds the value, until Reset or the value is set or
// deleted again. An importer whose ops outlive the registry spares a copy of every long value.
void SetValueInPlace(std::string_view key, std::string_view name, std::uint32_t type,
                     const std::uint8_t* data, std::size_t size);
void SetNumber(std::string_view key, std::string_view name, std::uint32_t number);
void SetString(std::string_view key, std::string_view name, std::string_view text);
void SetMultiString(std::string_view key, std::string_view name,
                    const std::vector<std::string>& strings);
bool DeleteValue(std::string_view key, std::string_view name);
std::optional<Value> GetValue(std::string_view key, std::string_view name);
std::vector<std::string> SubkeyNames(std::string_view key);  // in enumeration order

std::size_t OpenKeyCount();  // handles the driver opened and has not closed

// The number the registry knows a value's name by (names alike but for the case of ASCII letters
// are one), until Reset: values set by number (KeyInHand) spare the name's lookup.
std::uint32_t ValueNameNumber(std::string_view name);

// The key an importer sets values on one after another, made (with any key above it) as
// CreateKey makes it and held, so that each value is set without a walk of its path. A key that
// goes while held (deleted, renamed, the registry reset) is made again by its path when a value
// is next set on it.
class KeyInHand {
 public:
  KeyInHand() = default;
  ~KeyInHand() { Release(); }
  KeyInHand(const KeyInHand&) = delete;
  KeyInHand& operator=(const KeyInHand&) = delete;

  void Take(std::string_view path);
  void Release();  // nothing held afterwards
  // Creates the key at `path` (as CreateKey; the one taken last) and makes room for `count` more
  // values in it: an importer that knows how many values follow spares the list growing one by one.
  void Reserve(std::string_view path, std::size_t count);
  // As SetValue (or SetValueInPlace, with `inPlace`) on the key at `path`, the one taken last;
  // nameNumber: ValueNameNumber of the value's name.
  void Set(std::string_view path, std::uint32_t nameNumber, std::uint32_t type,
           const std::uint8_t* data, std::size_t size, bool inPlace);

 private:
  void* node_ = nullptr;  // the registry's node; null: nothing held
  std::uint64_t resets_ = 0;
  std::uint64_t renames_ = 0;
};

// A key whose subkeys' values are read one after another (a loader's key, read again for each
// subkey it started), held by its node as KeyInHand holds one, so that a read walks only the
// subkey's name rather than the whole path. A key that goes while held (deleted, renamed, the
// registry reset) is found again by its path at the next read.
class SubkeysInHand {
 public:
  explicit SubkeysInHand(std::string path) : path_(std::move(path)) {}
  ~SubkeysInHand() { Release(); }
  SubkeysInHand(const SubkeysInHand&) = delete;
  SubkeysInHand& operator=(const SubkeysInHand&) = delete;

  // As GetValue(path + "\\" + subkey, name) read as a number: the little-endian number a value
  // of at most four bytes holds; none when there is no such value or it is longer.
  std::optional<std::uint64_t> Number(std::string_view subkey, std::string_view name);

 private:
  void Release();
  std::string path_;
  void* node_ = nullptr;  // the registry's node; null: nothing held
  std::uint64_t resets_ = 0;
  std::uint64_t renames_ = 0;
  std::u16string subkey16_;  // the names in UTF-16, in buffers kept for the next read
  std::u16string name16_;
};

// ---- Heap ---------------------------------------------------------------------------------------

struct HeapStats {
  std::size_t liveBlocks = 0;
  std::size_t liveBytes = 0;
  std::size_t peakBytes = 0;
  std::size_t allocations = 0;
  std::size_t failedAllocations = 0;  // the driver saw these fail: injected faults
  // Blocks the host's own allocator could not give: the driver saw these fail too, but the
  // device would not have. A run with any is not the driver's behaviour; the simulator stops.
  std::size_t hostRefusals = 0;
  std::size_t largestRefused = 0;  // the size of the largest block refused, in bytes
};
HeapStats Heap();
// For tests: the host's allocator refuses a block once the live blocks would pass this many
// bytes, as it does when the host runs out of memory. Kept across Reset; SIZE_MAX lifts it.
void LimitHostHeap(std::size_t liveBytes);
bool IsLiveBlock(const void* block);
std::size_t BlockSize(const void* block);  // 0 when not live

// ---- Modules ------------------------------------------------------------------------------------

// A module the driver can load by name: its exports by exact name. With anyExport, every name
// asked for is found, as a recording entry.
void AddModule(std::string_view name, std::map<std::string, EntryAddress> exports,
               bool anyExport = false);
void RemoveModule(std::string_view name);

// A library of real code, such as the driver's own, as the device manager would map it: its
// exports are what `resolve` finds by exact name in its export table (null: none), and
// entryRoutine (when given) is called for process attach whenever a load maps it. Its handle is
// OwnModule(). The device manager calls such a library's init entry as Init(active key path) and
// its deinit entry as Deinit(context), for real.
using ModuleEntryRoutine = u32(VEXAMF_WINAPI*)(ModuleHandle module, u32 reason, void* reserved);
using ExportResolver = std::function<EntryAddress(const std::string& name)>;
void AddCodeModule(std::string_view name, ExportResolver resolve, ModuleEntryRoutine entryRoutine);

// A module name that no load finds, even when unknown modules exist; AddModule lifts it.
void AddAbsentModule(std::string_view name);

// Loads of names nobody added find a module that exports every non-empty name (the simulator's
// default).
void SetUnknownModulesExist(bool exist);

// The platform image's module list: from now on only the names it holds exist for the loaders,
// the driver's and the device manager's ("pcmcia.dll" aside: SetCardServices decides on it).
// Names compare as the loader matches them (without directory, ".dll" implied, any case).
void SetImageModules(const std::vector<std::string>& names);
bool ImageGiven();

// Why a load of `name` would find no module (kLoads: it would find one).
enum class ModuleAbsence { kLoads, kNoName, kNotInImage, kAbsent, kUnknown };
ModuleAbsence WhyNotLoaded(std::string_view name);

// What a device child's init entry in this module returns when the device manager calls it
// (default: a fresh non-zero context per start; 0 means the device did not start); with `entry`,
// for that init entry alone. Adds the module, exporting every name, when it is not known yet.
void SetInitResult(std::string_view name, std::uint64_t result, std::string_view entry = {});

// The module handle the device manager hands the driver's entry routine: the emulated OS's own
// number for the driver library, never a host address.
inline ModuleHandle OwnModule() { return reinterpret_cast<ModuleHandle>(std::uintptr_t{0x10000}); }

struct ModuleStats {
  std::size_t loadModule = 0;        // successful LoadModule calls
  std::size_t loadDriverModule = 0;  // successful LoadDriverModule calls
  std::size_t frees = 0;             // successful FreeModule calls
  std::size_t deviceLoads = 0;       // loads by the device manager, for a device it starts
  std::size_t deviceReleases = 0;    // releases by the device manager
  std::size_t lookups = 0;           // loads that named it, by either, whatever came of them
  std::size_t refCount = 0;          // loads not yet released
};
ModuleStats Module(std::string_view name);

// A child entry function that records its call as "Entry" (module, entry, key) and then runs the
// entry hook. Calls to the same pair give the same address.
using ChildEntry = u32 (*)(const char16_t* keyPath);
ChildEntry RecordingEntry(std::string_view module, std::string_view entry);
using EntryHook = std::function<void(const std::string& module, const std::string& entry,
                                     const std::string& key)>;
void SetEntryHook(EntryHook hook);

// ---- Device manager -----------------------------------------------------------------------------
//
// Starts a device as the platform does (devices.cpp), in this order: the device key must exist
// and hold "Dll" (a string); "Flags" 0x4: not loaded; "Prefix", when given, must have exactly
// three characters, and with "Index" (a dword from 0 to 9; without it the lowest free index of
// the prefix from 1 to 9, then 0) makes the device name "COM5:", which must be free (names in
// use: SetNamesInUse and every running device's); "Flags" 0x2: the library loader (as
// LoadModule) instead of the driver loader (as LoadDriverModule); the library must exist (see
// Modules) and export its init entry, "<Prefix>_Init" when the key has "Prefix" and Flags 0x8 is
// clear, else "Init" (and its deinit entry likewise, with RequireDeinitEntry). The device manager
// then makes a fresh numbered active key under "Drivers\Active" ("Key" = the device key, "Name"
// = the device name, then "ClientInfo" for StartDevice or every entry of StartDeviceWithParams),
// and calls the init entry with its path: 0 means not started (the active key is removed and the
// library released). "Hnd" = the handle goes in after init returned (WriteHndBeforeInit: before
// it). "Flags" 0x1: the library is released once init returned and no device is kept (the start
// gives 0). A stop calls "<Prefix>_Deinit" (or "Deinit") with what init returned, when the
// library has it, removes the active key and releases the library. None of this is a logged
// call; a stand-in child's init and deinit are logged as "DeviceInit" (module, entry, key, param)
// and "DeviceDeinit" (module, entry, context), calls of the child's code as "Entry" is, and so
// run the call hook; a code library's (AddCodeModule) are its own functions, whose calls show.
// A start or a stop costs the same however many devices run; a stop out of start order also
// moves the active keys made after its own down one place.

// A long value handed to many children, or named many times, is one block however many copies
// the records hold (see SharedBytes).
struct ParamCopy {
  std::string name;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  SharedBytes data;
};

// How a start ended.
enum class StartFate {
  kStarted,
  kInjected,      // FailAt on StartDevice or StartDeviceWithParams
  kRefused,       // FailStart named the key
  kNoKey,         // the device key does not exist
  kNoDll,         // no "Dll" string
  kNotLoaded,     // "Flags" 0x4
  kNoLibrary,     // the library cannot be loaded: see StartRecord::absence
  kNoInitEntry,   // the library lacks its init entry (or, with RequireDeinitEntry, its deinit
                  // entry: StartRecord::missingEntry says which)
  kInitFailed,    // the init entry returned 0
  kBadPrefix,     // "Prefix" is not three characters (StartRecord::prefix)
  kBadIndex,      // "Index" is not a dword from 0 to 9 (StartRecord::nameProblem says how)
  kNameInUse,     // the device name is taken (StartRecord::nameHolder says by whom)
  kNoFreeIndex,   // no "Index", and every index of the prefix is taken
  kReleased,      // "Flags" 0x1: the library was released once init returned; no device is kept
};

// A text that many start records hold alike (a library's name, an entry's, how the library was
// loaded, a device name): kept once by the store of the records that hold it (StartList), which a
// record holds its place in. Read as the text itself; "" when none was set.
class SharedText {
 public:
  SharedText() = default;
  const std::string& str() const { return text_ != nullptr ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }         // NOLINT: read as the text
  operator std::string_view() const { return str(); }           // NOLINT: read as the text
  bool empty() const { return text_ == nullptr || text_->empty(); }
  std::size_t size() const { return str().size(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return !(a == b); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(std::string_view a, const SharedText& b) { return a == b.str(); }
  friend bool operator!=(const SharedText& a, std::string_view b) { return !(a == b); }
  friend bool operator!=(std::string_view a, const SharedText& b) { return !(a == b); }

 private:
  friend class StartList;
  explicit SharedText(const std::string* text) : text_(text) {}
  static const std::string& Empty();
  const std::string* text_ = nullptr;
};
std::ostream& operator<<(std::ostream& out, const SharedText& text);

// The texts a record shares with others are its store's (StartList): a record stays where its
// store made it and is not copied out of it. A run may hold a record for each of 100,000 starts,
// so the members are the smallest that hold them, side by side.
struct StartRecord {
  StartRecord() = default;
  StartRecord(const StartRecord&) = delete;
  StartRecord& operator=(const StartRecord&) = delete;

  std::size_t call = 0;                          // index in Calls()
  std::string key;                               // the key path as given
  std::optional<std::vector<ParamCopy>> params;  // null for StartDevice
  std::uint64_t handle = 0;                      // 0 when no device was started
  StartFate fate = StartFate::kStarted;
  std::uint32_t flags = 0;
  SharedText dll;  // "Dll" as stored, when it is a string
  SharedText via;  // "LoadModule" or "LoadDriverModule" once the library was looked for
  ModuleAbsence absence = ModuleAbsence::kLoads;  // for kNoLibrary
  bool realExports = false;  // the library is code of its own (AddCodeModule), not a stand-in
  bool indexChosen = false;  // no "Index": the device manager took a free one
  bool stopped = false;      // stopped again (StopDevice, RemoveCard)
  SharedText initEntry;      // once the library loaded
  SharedText deinitEntry;
  SharedText missingEntry;              // for kNoInitEntry: the entry the library lacks
  std::string activeKey;                // the active key made for it ("" when none was made)
  std::vector<ParamCopy> activeValues;  // the values written there, in order
  std::optional<std::uint64_t> initResult;  // what the init entry returned, when it was called
  SharedText prefix;                        // "Prefix" as stored, when it is a string
  std::optional<std::uint32_t> index;       // the device name's index, given or chosen
  SharedText deviceName;                    // "COM5:", written to the active key as "Name"
  SharedText nameProblem;                   // for kBadIndex
  SharedText nameHolder;  // for kNameInUse: "devices.in_use" or the holder's key
  // Call indices around the init entry of a code library: the calls of its entry routine (when
  // the start mapped it) begin at attachAt, those of its init entry at initAt, and end before
  // initEnd.
  std::size_t attachAt = 0, initAt = 0, initEnd = 0;
  std::optional<std::uint64_t> deinitResult;  // what its deinit entry returned, when called
};

// The device manager's start records in start order, in blocks of many (one allocation for a
// block, not for each record), and the texts they share, each held once. A record stays where it
// is while later ones are added: a start that a child's init makes adds one while the record of
// the start that called init is still being filled in.
class StartList {
 public:
  using value_type = StartRecord;
  using size_type = std::size_t;
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StartRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const StartRecord*;
    using reference = const StartRecord&;
    const_iterator() = default;
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) { return !(a == b); }

   private:
    friend class StartList;
    const_iterator(const StartList* list, std::size_t at) : list_(list), at_(at) {}
    const StartList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  StartList() = default;
  StartList(const StartList&) = delete;
  StartList& operator=(const StartList&) = delete;
  ~StartList();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const StartRecord& operator[](std::size_t i) const { return Block(i)[i % kPerBlock]; }
  StartRecord& operator[](std::size_t i) { return Block(i)[i % kPerBlock]; }
  const StartRecord& at(std::size_t i) const;  // out_of_range past the end
  const StartRecord& front() const { return (*this)[0]; }
  const StartRecord& back() const { return (*this)[size_ - 1]; }
  StartRecord& back() { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // A fresh record at the end; those before it stay where they are.
  StartRecord& emplace_back();
  // The text as this store holds it, once for all its records.
  SharedText Share(std::string_view text);

 private:
  // As many records as fill a block of a power of two bytes, which an allocator's size classes
  // hold without a tail: 64 records of 288 bytes asked for a class a ninth larger, and the
  // unused room cost fresh pages.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 14;
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(StartRecord);
  static_assert(kPerBlock >= 1, "a block holds a record");
  StartRecord* Block(std::size_t i) const { return blocks_[i / kPerBlock]; }

  std::vector<StartRecord*> blocks_;  // raw room for kPerBlock records each, made as added
  std::size_t size_ = 0;
  std::deque<std::string> texts_;     // the shared texts, which stay where they are
  std::unordered_map<std::string_view, const std::string*> textIndex_;  // views of texts_
  // The texts shared last: a start shares what the one before it shared, as a rule, and these
  // are compared before any hash is taken.
  static constexpr std::size_t kRecent = 4;
  const std::string* recent_[kRecent] = {};
  std::size_t nextRecent_ = 0;
};

const StartList& Starts();
// The same records, shared rather than copied: they outlive the next Reset, which gives the OS a
// store of its own (a start or stop made before it still shows in them).
std::shared_ptr<const StartList> SharedStarts();
std::vector<std::uint64_t> LiveDevices();  // started and not stopped, in start order
void FailStart(std::string_view key);       // starting this key gives 0 before anything is read
// Whether a start also needs the library's deinit entry ("<Prefix>_Deinit" or "Deinit"): the
// platform's documentation is not plain on it. Off after Reset: a library without it starts,
// and its stop calls nothing.
void RequireDeinitEntry(bool required);
// Device names the board's own drivers already hold ("COM1:"): a start that would take one is
// refused, naming the board as the holder.
void SetNamesInUse(const std::vector<std::string>& names);
// Where "Hnd" goes into the active key: after the init entry returned (the platform of the
// driver's generation; the default after Reset), or before it runs (later platforms).
void WriteHndBeforeInit(bool before);

// The PC Card bus: the card's key started as the bus starts it (ActivateDeviceEx), with "Sckt"
// (the socket and function bytes) and then `entries`, none of it a call of the driver. Gives the
// handle, 0 when the device manager did not start it; Starts() records it as any other start.
std::uint64_t InsertCard(std::string_view deviceKey, std::uint8_t socket, std::uint8_t function,
               const std::vector<ParamCopy>& entries);
// The card taken out again: its driver stopped (deinit entry, active key, library) when it runs.
void RemoveCard();

// ---- Card Services and the card ----------------------------------------------------------------

// "pcmcia.dll" as a module of the emulated OS, with a simulated two-function card behind it. Its
// calls are logged under their entry-point names: "CardRegisterClient" (callback, record as hex,
// attributes, event_mask, client_data; result the client handle), "CardAccessConfigurationRegister" (client, socket as
// hex, direction, offset, value after the call, ok; result the status), "CardDeregisterClient"
// (client), and each other entry point by name. After Reset it is present, exports all 26 entry
// points, accepts registrations, and every register reads 0.
struct CardServicesConfig {
  bool present = true;                      // false: "pcmcia.dll" cannot be loaded
  std::vector<std::string> missingExports;  // entry-point names it does not export
  std::uint32_t refuseRegistration = 0;     // non-zero: registrations refused, last error set to it
};
void SetCardServices(const CardServicesConfig& config);
void SetCardRegister(std::uint32_t offset, std::uint8_t value);
void FailCardRegister(std::uint32_t offset);  // its access fails and leaves the value untouched
std::vector<std::uint64_t> RegisteredClients();  // registered and not yet deregistered

// ---- Clock, last error, debug output ------------------------------------------------------------

void SetRealTime(bool real);  // WaitMs really sleeps; virtual time advances either way
std::uint64_t VirtualMs();
void SetLastError(std::uint32_t code);
const std::vector<std::string>& DebugOutput();  // each DebugPrint, formatted, as UTF-8

// ---- Text conversion ----------------------------------------------------------------------------

std::string ToUtf8(const char16_t* text);          // null gives ""; lone surrogates become U+FFFD
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);      // invalid UTF-8 becomes U+FFFD
std::string Hex(const Bytes& bytes);                 // lowercase, no separators

}  // namespace hostos

#endif  // VEXAMF_PLATFORM_HOST_HOST_OS_H
