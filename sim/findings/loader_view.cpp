// Map: the calls come once, front to back. An EnumSubkey on the loader's key begins a visit (or
// ends a pass, on 259); the visit collects the calls made on the subkey it opened until CloseKey,
// and Close() then says what became of the subkey. The reasons are read off what the driver did
// next (or did not do), never from the loader's rules. The visit's own calls are read in place
// (numbers only); the calls it hands to other parts (a start, a load) are the kept ones.
#include "sim/findings/loader_view.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/vocabulary.h"
#include "sim/text/ascii.h"
#include "sim/text/same_bytes.h"

namespace sim {
namespace {

using hostos::Call;
using hostos::CallRef;

constexpr std::size_t kNoSubkey = static_cast<std::size_t>(-1);

// What a visit needs of a value read.
struct ValueRead {
  std::uint64_t result = 0;
  bool injected = false;
  std::uint64_t size = 0;  // the room the driver offered
};

std::string Status(const ValueRead& read) { return sim::Status(read.result, read.injected); }

// The reasons that only an image or an empty name give; none for the others, which the caller
// words.
std::optional<Why> AbsenceReason(hostos::ModuleAbsence absence, const std::string& library) {
  switch (absence) {
    case hostos::ModuleAbsence::kNotInImage:
      return Why{ReasonCode::LibraryNotInImage, "library not in the image: " + library, Cause::Image};
    case hostos::ModuleAbsence::kNoName:
      return Why{ReasonCode::LibraryNotFound, "Dll is empty"};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Why> StartReason(const hostos::StartRecord& start) {
  switch (start.fate) {
    case hostos::StartFate::kStarted:
      break;
    case hostos::StartFate::kInjected:
      return Why{ReasonCode::StartFailed, "start failed (injected)", Cause::Injected};
    case hostos::StartFate::kRefused:
      return Why{ReasonCode::StartFailed, "start made to fail (fail_start)", Cause::Scenario};
    case hostos::StartFate::kNoKey:
      // Deleted since the loader enumerated it, or a path that names no key (a device key that
      // is the root itself gives "\\Name").
      return Why{ReasonCode::StartFailed, "no key at \"" + start.key + "\" for the device manager"};
    case hostos::StartFate::kNoDll:
      return Why{ReasonCode::NoDll, "no Dll"};
    case hostos::StartFate::kNotLoaded:
      return Why{ReasonCode::FlagsNotLoaded, "Flags " + HexNumber(start.flags) + ": not loaded"};
    case hostos::StartFate::kNoLibrary:
      if (std::optional<Why> why = AbsenceReason(start.absence, start.dll)) return why;
      // Every library the registry names exists unless the scenario says otherwise.
      return Why{ReasonCode::LibraryNotFound,
                 "library not found: " + start.dll.str() + " (" + start.via.str() + ")",
                 start.absence == hostos::ModuleAbsence::kAbsent ? Cause::Scenario
                                                                 : Cause::Registry};
    case hostos::StartFate::kNoInitEntry:
      // A child library's exports are the scenario's; the card driver's are its own.
      return Why{ReasonCode::NoExport,
                 "no export " + start.missingEntry.str() + " in " + start.dll.str(),
                 start.realExports ? Cause::Registry : Cause::Scenario};
    case hostos::StartFate::kInitFailed:
      return Why{ReasonCode::InitFailed, "its init returned 0",
                 start.realExports ? Cause::Registry : Cause::Scenario};
    case hostos::StartFate::kBadPrefix:
      return Why{ReasonCode::BadPrefix,
                 "Prefix \"" + start.prefix.str() + "\" has " +
                     std::to_string(hostos::ToUtf16(start.prefix).size()) +
                     " characters: the device manager takes exactly 3"};
    case hostos::StartFate::kBadIndex:
      return Why{ReasonCode::BadIndex, start.nameProblem};
    case hostos::StartFate::kNameInUse:
      return Why{ReasonCode::NameInUse,
                 start.deviceName.str() + " is in use by " +
                     (start.nameHolder == "devices.in_use" ? "the board (devices.in_use)"
                                                           : start.nameHolder.str()),
                 start.nameHolder == "devices.in_use" ? Cause::Scenario : Cause::Registry};
    case hostos::StartFate::kNoFreeIndex:
      return Why{ReasonCode::NoFreeIndex,
                 "no \"Index\", and " + start.prefix.str() + "0: to " + start.prefix.str() +
                     "9: are all in use"};
    case hostos::StartFate::kReleased:
      return Why{ReasonCode::ReleasedAfterInit,
                 "Flags " + HexNumber(start.flags) +
                     ": its library was released once its init returned; no device is kept"};
  }
  return std::nullopt;
}

namespace {

constexpr std::uint32_t kNoReason = static_cast<std::uint32_t>(-1);

// A few bytes for each subkey: the words of a reason, which only a subkey that does not start
// needs, are kept apart (Walk::reasons_).
struct SubkeyOutcome {
  ReasonCode code = ReasonCode::NotActivated;
  Cause cause = Cause::Registry;
  int pass = 0;  // the pass of the latest visit that gave a reason
  std::uint32_t reason = kNoReason;  // the latest reason it did not start, in reasons_
  bool started = false;
  bool seen = false;  // enumerated at least once
};

struct Visit {
  // Provided rather than defaulted: with a defaulted one, emplace() clears all of the visit's
  // bytes before the members' own initialisers run, once per subkey visit.
  Visit() {}  // NOLINT(modernize-use-equals-default)
  Visit(const Visit&) = delete;  // name may point into it
  Visit& operator=(const Visit&) = delete;

  int pass = 0;
  const std::string* name = nullptr;  // the subkey's, or ownName
  std::string ownName;                // a name the key's subkeys do not hold
  std::size_t subkey = kNoSubkey;     // its position among the key's subkeys
  std::uint64_t handle = 0;        // the open subkey; 0 until opened
  std::optional<ValueRead> order;
  std::optional<ValueRead> entryValue;
  std::optional<ValueRead> dll;
  std::optional<ValueRead> flags;
  const Call* load = nullptr;
  const Call* find = nullptr;
  const Call* entryCall = nullptr;
  std::optional<std::size_t> start;  // its position in hostos::Starts()
  bool releasedAfterEntry = false;
};

// The operations and arguments a visit reads, looked up once for the walk (a function's static
// costs a guard at each of the millions of calls read); one ArgName for each operation's
// argument, since each remembers where its operation's calls have it.
struct Ops {
  std::uint32_t enumerate = hostos::OpCode("EnumSubkey");
  std::uint32_t open = hostos::OpCode("RegOpenKeyEx");
  std::uint32_t query = hostos::OpCode("RegQueryValueEx");
  std::uint32_t close = hostos::OpCode("CloseKey");
  hostos::ArgName enumerateKey{"key"};
  hostos::ArgName index{"index"};
  hostos::ArgName capacity{"capacity"};
  hostos::ArgName found{"found"};
  hostos::ArgName parent{"parent"};
  hostos::ArgName openedKey{"key"};
  hostos::ArgName queryKey{"key"};
  hostos::ArgName name{"name"};
  hostos::ArgName size{"size"};
  hostos::ArgName closeKey{"key"};
};

// The value names the loader reads. Told apart by their length and first letter before a whole
// comparison: every visit reads at least one.
enum class LoaderValue { kOther, kOrder, kEntry, kDll, kFlags };

// name, of the loader's name's length, is that name: compared whole as the loader spells it (a
// word and a byte, in line), and letter by letter with the fold only when it is spelt otherwise.
template <std::size_t N>
[[gnu::always_inline]] inline bool IsLoaderName(std::string_view name, const char (&spelt)[N]) {
  return std::memcmp(name.data(), spelt, N - 1) == 0 || SameName(name, std::string_view(spelt, N - 1));
}

[[gnu::always_inline]] inline LoaderValue WhichValue(std::string_view name) {
  if (name.size() == 3) return IsLoaderName(name, "Dll") ? LoaderValue::kDll : LoaderValue::kOther;
  if (name.size() != 5) return LoaderValue::kOther;
  switch (FoldAscii(name[0])) {
    case 'o':
      return IsLoaderName(name, "Order") ? LoaderValue::kOrder : LoaderValue::kOther;
    case 'e':
      return IsLoaderName(name, "Entry") ? LoaderValue::kEntry : LoaderValue::kOther;
    case 'f':
      return IsLoaderName(name, "Flags") ? LoaderValue::kFlags : LoaderValue::kOther;
    default:
      return LoaderValue::kOther;
  }
}


}  // namespace

class LoaderWatch::Walk {
 public:
  Walk(std::string key, std::uint64_t keyHandle)
      : key_(std::move(key)), subkeys_(key_), keyHandle_(keyHandle), names_(hostos::SubkeyNames(key_)),
        outcomes_(names_.size()) {}

  // The calls of the walk itself: the enumeration, the open and what is done on the open subkey.
  bool Consumes(const CallRef& call) {
    const Ops& ops = ops_;
    const std::uint32_t op = call.Op();
    if (op == ops.enumerate && call.Number(ops.enumerateKey) == keyHandle_) {
      OnEnumerate(call);
      return true;
    }
    if (op == ops.open && call.Number(ops.parent) == keyHandle_) {
      if (!visit_) return true;
      if (call.Result() != 0) {
        OpenFailed(call);
      } else {
        visit_->handle = call.Number(ops.openedKey);
      }
      return true;
    }
    if (!visit_ || visit_->handle == 0) return false;
    if (op == ops.query && call.Number(ops.queryKey) == visit_->handle) {
      OnValueRead(call);
      return true;
    }
    if (op == ops.close && call.Number(ops.closeKey) == visit_->handle) {
      Close();
      return true;
    }
    return false;
  }

  // Any other call of the span, kept by the caller.
  void Note(std::size_t index, const Call& call) {
    if (!visit_ || visit_->handle == 0) return;
    Visit& visit = *visit_;
    if (call.op == "StartDevice" || call.op == "StartDeviceWithParams") {
      visit.start = StartOf(index);
      Activated(*visit.name);
    } else if (call.op == "LoadModule" || call.op == "LoadDriverModule") {
      visit.load = &call;
    } else if (call.op == "FindEntry" && visit.load != nullptr) {
      visit.find = &call;
    } else if (call.op == "Entry") {
      visit.entryCall = &call;
    } else if (call.op == "FreeModule" && visit.entryCall != nullptr) {
      visit.releasedAfterEntry = true;
    }
  }

  // A start the driver asked for while a subkey is visited: the visit's start, and the slot
  // it fills.
  void DeviceStarted(std::size_t index) {
    if (!visit_ || visit_->handle == 0) return;
    visit_->start = StartOf(index);
    Activated(*visit_->name);
  }

  LoaderView Finish(LoaderView view) {
    // A load that stopped in mid-pass (every subkey accounted for) made one pass more than the
    // passes that ran to the no-more-items result.
    view.passes = pass_ + (enumerated_ && !lastEnumEnded_ ? 1 : 0);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::string& name = names_[i];
      const SubkeyOutcome& outcome = outcomes_[i];
      if (outcome.started) continue;
      const std::optional<std::uint64_t> order = subkeys_.Number(name, "Order");
      Why why;
      if (outcome.reason != kNoReason && !reasons_[outcome.reason].empty()) {
        why = {outcome.code, std::move(reasons_[outcome.reason]), outcome.cause};
      } else if (!outcome.seen) {
        why = {ReasonCode::NotEnumerated, "never enumerated: the load ended first"};
      } else {
        why = {ReasonCode::NoPassAtOrder,
               "not handled: no pass was made at its order" +
                   (order ? " (" + std::to_string(*order) + ")" : std::string())};
      }
      NotStarted skipped;
      skipped.name = name;
      skipped.key = key_ + "\\" + name;
      skipped.reason = std::move(why.text);
      skipped.code = why.code;
      skipped.cause = why.cause;
      skipped.pass = outcome.pass;
      skipped.order = order;
      skipped.dll = StoredText(skipped.key, "Dll").value_or("");
      view.notStarted.push_back(std::move(skipped));
    }
    view.children = std::move(children_);
    view.slotChildren = std::move(slotChildren_);
    view.activations = activations_;
    return view;
  }

 private:
  void OnEnumerate(const CallRef& call) {
    const Ops& ops = ops_;
    visit_.reset();
    enumerated_ = true;
    const std::uint64_t result = call.Result();
    lastEnumEnded_ = result == kErrorNoMoreItems;
    if (result == kErrorNoMoreItems) {
      ++pass_;
      return;
    }
    if (result != 0) {
      const auto index = static_cast<std::size_t>(call.Number(ops.index));
      if (index >= names_.size()) return;
      const std::string& name = names_[index];
      outcomes_[index].seen = true;
      const std::uint64_t capacity = call.Number(ops.capacity);
      if (result == kErrorMoreData && !call.Injected() && capacity > 0 &&
          hostos::ToUtf16(name).size() >= capacity) {
        Reason(index, {ReasonCode::NameTooLong,
                       "name longer than " + std::to_string(capacity - 1) + " characters"});
      } else {
        Reason(index, {ReasonCode::EnumerateFailed,
                       "could not be enumerated (" + sim::Status(result, call.Injected()) + ")",
                       call.Injected() ? Cause::Injected : Cause::Registry});
      }
      return;
    }
    visit_.emplace();
    visit_->pass = pass_ + 1;
    const auto index = static_cast<std::size_t>(call.Number(ops.index));
    // The name as the log shows it; the subkey's own name (the same) needs no copy.
    const std::optional<std::string_view> found = call.TextView(ops.found);
    if (found && index < names_.size() && SameBytes(*found, names_[index])) {
      visit_->subkey = index;
      visit_->name = &names_[index];
    } else {
      visit_->ownName = call.Text(ops.found);
      visit_->name = &visit_->ownName;
      visit_->subkey = Position(index, visit_->ownName);
    }
    if (visit_->subkey != kNoSubkey) outcomes_[visit_->subkey].seen = true;
  }

  // Out of Consumes' line, as the rarer paths are: each visit passes through Consumes four times.
  [[gnu::noinline]] void OpenFailed(const CallRef& call) {
    Reason(visit_->subkey,
           {ReasonCode::OpenFailed,
            "could not be opened (" + sim::Status(call.Result(), call.Injected()) + ")",
            call.Injected() ? Cause::Injected : Cause::Registry});
    visit_.reset();
  }

  void OnValueRead(const CallRef& call) {
    const std::optional<std::string_view> view = call.TextView(ops_.name);
    if (view) {
      OnValueRead(call, *view);
    } else {
      OnValueReadCopied(call);
    }
  }

  // A name the log does not keep as one run of UTF-8 bytes: built, out of the line most reads
  // take.
  [[gnu::noinline]] void OnValueReadCopied(const CallRef& call) {
    OnValueRead(call, call.Text(ops_.name));
  }

  // In line where the name is read in place (most reads): a call of its own cost a frame.
  [[gnu::always_inline]] void OnValueRead(const CallRef& call, std::string_view value) {
    Visit& visit = *visit_;
    const ValueRead read{call.Result(), call.Injected(), call.Number(ops_.size)};
    switch (WhichValue(value)) {
      case LoaderValue::kOrder:
        visit.order = read;
        break;
      case LoaderValue::kEntry:
        visit.entryValue = read;
        break;
      case LoaderValue::kDll:
        visit.dll = read;
        break;
      case LoaderValue::kFlags:
        visit.flags = read;
        break;
      case LoaderValue::kOther:
        break;
    }
  }

  // The subkey enumerated at index under name: the registry enumerates in a fixed order, so the
  // name is found there unless the key changed while it was walked.
  std::size_t Position(std::size_t index, const std::string& name) {
    if (index < names_.size() && SameName(names_[index], name)) return index;
    if (byName_.empty()) {
      for (std::size_t i = 0; i < names_.size(); ++i) byName_.emplace(FoldCase(names_[i]), i);
    }
    const auto found = byName_.find(FoldCase(name));
    return found == byName_.end() ? kNoSubkey : found->second;
  }

  // A slot filled for the subkey named name.
  void Activated(const std::string& name) {
    if (activations_++ < kSlotsNamed) slotChildren_.push_back(name);
  }

  // The start record of the call at index, from the device manager's records. They come in the
  // order of their calls, and a call is read once it has ended: its record is the last one or
  // lies behind those of the starts made while it ran (the latest of a call, as a map would keep).
  static std::optional<std::size_t> StartOf(std::size_t index) {
    const hostos::StartList& starts = hostos::Starts();
    for (std::size_t i = starts.size(); i-- > 0 && starts[i].call >= index;) {
      if (starts[i].call == index) return i;
    }
    return std::nullopt;
  }

  void Reason(std::size_t subkey, Why why) {
    if (subkey == kNoSubkey) return;
    SubkeyOutcome& outcome = outcomes_[subkey];
    if (outcome.started) return;
    outcome.code = why.code;
    if (outcome.reason == kNoReason) {
      outcome.reason = static_cast<std::uint32_t>(reasons_.size());  // fewer than the subkeys
      reasons_.push_back(std::move(why.text));
    } else {
      reasons_[outcome.reason] = std::move(why.text);
    }
    outcome.cause = why.cause;
    outcome.pass = pass_ + 1;  // the pass in progress
  }

  std::optional<std::uint64_t> OrderRead(const Visit& visit) {
    if (!visit.order || visit.order->result != 0) return std::nullopt;
    return subkeys_.Number(*visit.name, "Order");
  }

  [[gnu::noinline]] void Close() {
    Closed(*visit_);
    visit_.reset();
  }

  // What became of a subkey whose visit just ended.
  void Closed(const Visit& visit) {
    if (!visit.entryValue) return;  // not at this pass's level

    if (visit.start) {
      const hostos::StartRecord& start = hostos::Starts()[*visit.start];
      if (start.handle == 0) {
        Reason(visit.subkey, StartReason(start).value_or(
                                 Why{ReasonCode::StartFailed, "start failed (handle 0)"}));
        return;
      }
      Child& child = Started(visit.subkey);
      child.pass = visit.pass;
      child.order = OrderRead(visit);
      child.name = *visit.name;
      child.start = &start;
      return;
    }
    if (visit.entryCall != nullptr) {
      Child& child = Started(visit.subkey);
      child.pass = visit.pass;
      child.order = OrderRead(visit);
      child.name = *visit.name;
      child.library = true;
      child.load = std::make_shared<const LibraryLoad>(
          LibraryLoad{visit.entryCall->Text("key"), visit.load->Text("name"),
                      visit.entryCall->Text("entry"), visit.load->op});
      child.released = visit.releasedAfterEntry;
      return;
    }
    Reason(visit.subkey, LibraryReason(visit, key_ + "\\" + *visit.name));
  }

  // A subkey at its level that neither started a device nor had its entry called.
  Why LibraryReason(const Visit& visit, const std::string& subkey) const {
    if (visit.entryValue->result != 0 || !visit.dll) {
      return {ReasonCode::NotActivated,
              "not activated (read \"Entry\": " +
                  (visit.entryValue->result == 0 ? std::string("ok") : Status(*visit.entryValue)) +
                  ")"};
    }
    const ValueRead& dll = *visit.dll;
    if (dll.result == kErrorFileNotFound && !dll.injected) return {ReasonCode::NoDll, "no Dll"};
    if (dll.result == kErrorMoreData && !dll.injected) {
      return {ReasonCode::DllTooLong, "Dll longer than " + std::to_string(dll.size) + " bytes"};
    }
    if (dll.result != 0) {
      return {ReasonCode::DllReadFailed, "Dll could not be read (" + Status(dll) + ")",
              dll.injected ? Cause::Injected : Cause::Registry};
    }
    if (!visit.flags) return DllNotUsed(dll, subkey);
    const std::string library = StoredText(subkey, "Dll").value_or("?");
    if (visit.load == nullptr) {
      const std::optional<std::uint64_t> flags =
          visit.flags->result == 0 ? StoredNumber(subkey, "Flags") : std::nullopt;
      if (!flags) {
        return {ReasonCode::FlagsUnread, "skipped after reading Flags",
                visit.flags->injected ? Cause::Injected : Cause::Registry};
      }
      return {ReasonCode::FlagsNotLoaded, "Flags " + HexNumber(*flags)};
    }
    const Call& load = *visit.load;
    if (load.result == 0) {
      if (!load.injected) {
        const std::string name = load.Text("name");
        if (std::optional<Why> why = AbsenceReason(hostos::WhyNotLoaded(name), name)) return *why;
      }
      // Every library the registry names exists unless the scenario says otherwise.
      return {load.injected ? ReasonCode::LibraryLoadFailed : ReasonCode::LibraryNotFound,
              (load.injected ? "library could not be loaded: " : "library not found: ") +
                  load.Text("name") + " (" + load.op + (load.injected ? ", injected" : "") + ")",
              load.injected ? Cause::Injected : Cause::Scenario};
    }
    if (visit.find != nullptr && visit.find->result == 0) {
      // A child library's exports are the scenario's (its exports list).
      return {ReasonCode::NoExport,
              "no export " + visit.find->Text("name") + " in " + load.Text("name") +
                  (visit.find->injected ? " (injected)" : ""),
              visit.find->injected ? Cause::Injected : Cause::Scenario};
    }
    return {ReasonCode::EntryNotCalled, "entry of " + library + " not called"};
  }

  // "Dll" was read, yet the loader went no further with it.
  static Why DllNotUsed(const ValueRead& dll, const std::string& subkey) {
    const std::optional<hostos::Value> stored = hostos::GetValue(subkey, "Dll");
    const std::uint64_t room = dll.size;
    bool terminated = false;
    for (std::size_t i = 0; stored && i + 1 < stored->data.size() && i + 1 < room; i += 2) {
      terminated = terminated || (stored->data[i] == 0 && stored->data[i + 1] == 0);
    }
    if (stored && !terminated) {
      return {ReasonCode::DllUnterminated,
              "Dll has no terminating NUL within " + std::to_string(room) + " bytes"};
    }
    return {ReasonCode::DllNotUsed, "Dll read but not used"};
  }

  // The child that subkey started, made in its place at the end of the children for the caller
  // to fill. Room for every subkey is given at the first start: a vector grown by doubling moves
  // each child and asks for fresh pages each time.
  Child& Started(std::size_t subkey) {
    if (subkey != kNoSubkey) {
      SubkeyOutcome& outcome = outcomes_[subkey];
      outcome.started = true;
      if (outcome.reason != kNoReason) reasons_[outcome.reason].clear();
    }
    if (children_.empty()) children_.reserve(names_.size());
    return children_.emplace_back();
  }

  const Ops ops_;
  std::string key_;
  hostos::SubkeysInHand subkeys_;  // the key's subkeys' values, read without a walk of key_
  std::uint64_t keyHandle_;
  // The key's subkeys in enumeration order when the export began; an enumeration that finds
  // another name at an index (the run changed the key) is placed by that name (Position).
  std::vector<std::string> names_;
  std::vector<SubkeyOutcome> outcomes_;  // by position in names_
  std::vector<std::string> reasons_;     // the outcomes' reasons, each where its outcome says
  std::unordered_map<std::string, std::size_t> byName_;  // folded name -> position, when needed
  int pass_ = 0;                    // passes completed
  bool enumerated_ = false;
  bool lastEnumEnded_ = false;
  std::optional<Visit> visit_;
  std::vector<Child> children_;
  std::vector<std::string> slotChildren_;  // the subkeys of the first activations, in slot order
  std::size_t activations_ = 0;
};

LoaderWatch::LoaderWatch(std::size_t exportAt) : exportAt_(exportAt) {}
LoaderWatch::~LoaderWatch() = default;

bool LoaderWatch::Consumes(const CallRef& call) { return walk_ && walk_->Consumes(call); }

void LoaderWatch::Kept(const KeptCalls& kept) {
  const KeptCall& last = kept.back();
  if (walk_) {
    walk_->Note(last.index, last.call);
    return;
  }
  if (last.index < exportAt_ || last.call.op != "QueryKeyInfo" || last.call.result != 0) return;
  const std::uint64_t keyHandle = last.call.Number("key");
  for (std::size_t i = kept.size() - 1; i-- > 0 && kept[i].index >= exportAt_;) {
    const Call& call = kept[i].call;
    if (call.op == "RegOpenKeyEx" && call.result == 0 && call.Number("key") == keyHandle) {
      view_.key = call.Text("name");
      break;
    }
  }
  view_.ran = true;
  walk_ = std::make_unique<Walk>(view_.key, keyHandle);
}

void LoaderWatch::DeviceStarted(std::size_t index) {
  if (walk_) walk_->DeviceStarted(index);
}

LoaderView LoaderWatch::Finish() {
  if (!walk_) return std::move(view_);
  return walk_->Finish(std::move(view_));
}

}  // namespace sim
