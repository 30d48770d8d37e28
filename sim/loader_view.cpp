// Map: the span is read once, front to back. An EnumSubkey on the loader's key begins a visit (or
// ends a pass, on 259); the visit collects the calls made on the subkey it opened until CloseKey,
// and Finish() then says what became of the subkey. The reasons are read off what the driver did
// next (or did not do), never from the loader's rules.
#include "sim/loader_view.h"

#include <map>
#include <utility>

namespace sim {
namespace {

using hostos::Call;

// Works out from a recorded span of host calls which subkeys of the loader's key were started and
// why the others were not. AnalyseLoader finds the loader's key handle, feeds each later call to
// Walk in order, and calls Finish once at the end. The records mostly tell whether a call
// succeeded; several values come from the stored registry at analysis time, so it must still hold
// what the loader saw. Once a subkey has started, no later failure changes its outcome.
constexpr std::uint64_t kNoMoreItems = 259;
constexpr std::uint64_t kMoreData = 234;
constexpr std::uint64_t kFileNotFound = 2;

// Lowers A to Z only and leaves other bytes alone. The folded name is the map key, so spellings
// that differ in ASCII case share one outcome.
std::string Fold(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// started is final, while reason may be replaced in each pass. code has meaning only together with
// a non-empty reason; Finish ignores it otherwise.
struct SubkeyOutcome {
  bool started = false;
  std::string reason;  // the latest reason it did not start
  ReasonCode code = ReasonCode::NotActivated;
};

using Why = std::pair<ReasonCode, std::string>;

// What was collected between enumerating one subkey and closing it. A null pointer means the call
// was not seen, which the reasons below rely on. The pointers refer to entries of the caller's
// span, so the span must outlive the walk.
struct Visit {
  int pass = 0;
  std::string name;
  std::uint64_t handle = 0;  // the open subkey; 0 until opened
  const Call* order = nullptr;
  const Call* entryValue = nullptr;
  const Call* dll = nullptr;
  const Call* flags = nullptr;
  const Call* load = nullptr;
  const Call* find = nullptr;
  const Call* entryCall = nullptr;
  const hostos::StartRecord* start = nullptr;
  bool releasedAfterEntry = false;
};

class Walk {
 public:
  // names_ is built from the member key_, because the parameter has been moved from by then. That
  // works only while key_ is declared before names_.
  Walk(std::string key, std::uint64_t keyHandle)
      : key_(std::move(key)), keyHandle_(keyHandle), names_(hostos::SubkeyNames(key_)) {
    // Indexed by the position of the call that made the start, so that OnVisitCall can match a
    // record to the call it is given.
    for (const hostos::StartRecord& start : hostos::Starts()) startsByCall_[start.call] = &start;
  }

  void Take(std::size_t index, const Call& call) {
    if (call.op == "EnumSubkey" && call.Number("key") == keyHandle_) {
      OnEnumerate(call);
    } else if (call.op == "RegOpenKeyEx" && call.Number("parent") == keyHandle_) {
      // An open under the loader's key that follows no successful enumeration belongs to no visit
      // and is ignored.
      if (!visit_) return;
      if (call.result != 0) {
        Reason(visit_->name, {ReasonCode::OpenFailed, "could not be opened (" + Status(call) + ")"});
        // A failed open has no handle to close, so the visit must end here and not wait for
        // CloseKey.
        visit_.reset();
      } else {
        visit_->handle = call.Number("key");
      }
    } else if (visit_ && visit_->handle != 0) {
      OnVisitCall(index, call);
    }
  }

  LoaderView Finish(LoaderView view) {
    // A load that stopped in mid-pass (every subkey accounted for) made one pass more than the
    // passes that ran to the no-more-items result.
    view.passes = pass_ + (enumerated_ && !lastEnumEnded_ ? 1 : 0);
    for (const std::string& name : names_) {
      const auto found = outcomes_.find(Fold(name));
      // One start in any pass is enough to keep the name off the not-started list.
      if (found != outcomes_.end() && found->second.started) continue;
      Why why;
      if (found != outcomes_.end() && !found->second.reason.empty()) {
        why = {found->second.code, found->second.reason};
      } else if (seen_.count(Fold(name)) == 0) {
        why = {ReasonCode::NotEnumerated, "never enumerated: the load ended first"};
      } else {
        // Seen but left without a reason: its visits never got as far as reading Entry, or never
        // reached their CloseKey. The stored order is added to the text when there is one.
        const std::optional<std::uint64_t> order = StoredNumber(key_ + "\\" + name, "Order");
        why = {ReasonCode::NoPassAtOrder,
               "not handled: no pass was made at its order" +
                   (order ? " (" + std::to_string(*order) + ")" : std::string())};
      }
      view.notStarted.push_back({name, key_ + "\\" + name, std::move(why.second), why.first});
    }
    // Moves the list out, so Finish may be called only once.
    view.children = std::move(children_);
    return view;
  }

 private:
  void OnEnumerate(const Call& call) {
    // A visit whose subkey was never closed is dropped here without an outcome.
    visit_.reset();
    enumerated_ = true;
    lastEnumEnded_ = call.result == kNoMoreItems;
    if (call.result == kNoMoreItems) {
      ++pass_;
      return;
    }
    if (call.result != 0) {
      // A failed call returns no name, so it is looked up by index. This relies on names_ having
      // the order that the enumeration uses.
      const auto index = static_cast<std::size_t>(call.Number("index"));
      if (index >= names_.size()) return;
      const std::string& name = names_[index];
      seen_[Fold(name)] = true;
      const std::uint64_t capacity = call.Number("capacity");
      // The capacity includes the terminating NUL: with 16, a name of 15 UTF-16 units fits and one
      // of 16 does not, which the message gives as longer than 15. An injected failure says
      // nothing about the length and gets the general reason. Testing for a capacity above 0 keeps
      // the subtraction from wrapping.
      if (call.result == kMoreData && !call.injected && capacity > 0 &&
          hostos::ToUtf16(name).size() >= capacity) {
        Reason(name, {ReasonCode::NameTooLong,
                      "name longer than " + std::to_string(capacity - 1) + " characters"});
      } else {
        Reason(name, {ReasonCode::EnumerateFailed, "could not be enumerated (" + Status(call) + ")"});
      }
      return;
    }
    visit_ = Visit{};
    // pass_ counts finished passes, so the one in progress is one more; the first is 1.
    visit_->pass = pass_ + 1;
    visit_->name = call.Text("found");
    seen_[Fold(visit_->name)] = true;
  }

  void OnVisitCall(std::size_t index, const Call& call) {
    Visit& visit = *visit_;
    if (call.op == "RegQueryValueEx" && call.Number("key") == visit.handle) {
      // A query is noted whether it succeeded or not, and a repeated one replaces the earlier.
      // Queries on other handles are not this subkey's.
      const std::string value = call.Text("name");
      if (SameName(value, "Order")) visit.order = &call;
      if (SameName(value, "Entry")) visit.entryValue = &call;
      if (SameName(value, "Dll")) visit.dll = &call;
      if (SameName(value, "Flags")) visit.flags = &call;
    } else if (call.op == "StartDevice" || call.op == "StartDeviceWithParams") {
      const auto found = startsByCall_.find(index);
      if (found != startsByCall_.end()) visit.start = found->second;
    } else if (call.op == "LoadModule" || call.op == "LoadDriverModule") {
      visit.load = &call;
    } else if (call.op == "FindEntry" && visit.load != nullptr) {
      visit.find = &call;
    } else if (call.op == "Entry") {
      visit.entryCall = &call;
    } else if (call.op == "FreeModule" && visit.entryCall != nullptr) {
      // Counts only after the entry was called; freeing the library before that is part of a
      // failed load.
      visit.releasedAfterEntry = true;
    } else if (call.op == "CloseKey" && call.Number("key") == visit.handle) {
      // The handle must match, because other keys may be closed while the subkey is still open.
      Close();
    }
  }

  void Reason(const std::string& name, Why why) {
    SubkeyOutcome& outcome = outcomes_[Fold(name)];
    // Keeps a failure in a later pass from overwriting a start; among failures the latest one
    // wins.
    if (outcome.started) return;
    outcome.code = why.first;
    outcome.reason = std::move(why.second);
  }

  std::optional<std::uint64_t> OrderRead(const Visit& visit) const {
    // The call shows only that the read succeeded, and the number itself is taken from the stored
    // value. Without a successful read there is no order to report.
    if (visit.order == nullptr || visit.order->result != 0) return std::nullopt;
    return StoredNumber(key_ + "\\" + visit.name, "Order");
  }

  // What became of a subkey whose visit just ended.
  void Close() {
    const Visit visit = *visit_;
    // Cleared before any of the returns below, so that none of them leaves a finished visit
    // behind.
    visit_.reset();
    if (visit.entryValue == nullptr) return;  // not at this pass's level
    const std::string subkey = key_ + "\\" + visit.name;

    if (visit.start != nullptr) {
      // The start was made but gave no handle, so it counts as a failure and adds no child.
      if (visit.start->handle == 0) {
        Reason(visit.name, {ReasonCode::StartFailed, "start failed (handle 0)"});
        return;
      }
      Child child;
      child.pass = visit.pass;
      child.order = OrderRead(visit);
      child.name = visit.name;
      child.key = visit.start->key;
      child.handle = visit.start->handle;
      if (visit.start->params) {
        // Creates the list even when there are no parameters, so an empty list stays distinct from
        // a start that had none at all.
        child.params.emplace();
        for (const hostos::ParamCopy& param : *visit.start->params) {
          child.params->push_back({param.name, param.type, param.size, param.data});
        }
      }
      Started(visit.name, std::move(child));
      return;
    }
    if (visit.entryCall != nullptr) {
      Child child;
      child.pass = visit.pass;
      child.order = OrderRead(visit);
      child.name = visit.name;
      child.library = true;
      child.key = visit.entryCall->Text("key");
      child.module = visit.load->Text("name");
      child.entry = visit.entryCall->Text("entry");
      child.via = visit.load->op;
      child.released = visit.releasedAfterEntry;
      Started(visit.name, std::move(child));
      return;
    }
    Reason(visit.name, LibraryReason(visit, subkey));
  }

  // A subkey at its level that neither started a device nor had its entry called.
  Why LibraryReason(const Visit& visit, const std::string& subkey) const {
    // The tests run from the loader's first step to its last, and each return names the furthest
    // step reached. Later tests rely on the earlier ones, such as dll being non-null below.
    if (visit.entryValue->result != 0 || visit.dll == nullptr) {
      return {ReasonCode::NotActivated,
              "not activated (read \"Entry\": " +
                  (visit.entryValue->result == 0 ? std::string("ok") : Status(*visit.entryValue)) +
                  ")"};
    }
    const Call& dll = *visit.dll;
    if (dll.result == kFileNotFound && !dll.injected) return {ReasonCode::NoDll, "no Dll"};
    if (dll.result == kMoreData && !dll.injected) {
      return {ReasonCode::DllTooLong,
              "Dll longer than " + std::to_string(dll.Number("size")) + " bytes"};
    }
    if (dll.result != 0) return {ReasonCode::DllReadFailed, "Dll could not be read (" + Status(dll) + ")"};
    // Flags was never queried, so the loader stopped at the Dll value although reading it
    // succeeded.
    if (visit.flags == nullptr) return DllNotUsed(dll, subkey);
    const std::string library = StoredText(subkey, "Dll").value_or("?");
    if (visit.load == nullptr) {
      const std::optional<std::uint64_t> flags =
          visit.flags->result == 0 ? StoredNumber(subkey, "Flags") : std::nullopt;
      // Either the read of Flags failed or no number is stored, so there is no value to show.
      if (!flags) return {ReasonCode::FlagsUnread, "skipped after reading Flags"};
      return {ReasonCode::FlagsNotLoaded, "Flags " + HexNumber(*flags)};
    }
    const Call& load = *visit.load;
    // Here 0 means failure, the opposite of the registry calls above, where 0 is success. The same
    // holds for FindEntry below.
    if (load.result == 0) {
      return {load.injected ? ReasonCode::LibraryLoadFailed : ReasonCode::LibraryNotFound,
              (load.injected ? "library could not be loaded: " : "library not found: ") +
                  load.Text("name") + " (" + load.op + (load.injected ? ", injected" : "") + ")"};
    }
    if (visit.find != nullptr && visit.find->result == 0) {
      return {ReasonCode::NoExport, "no export " + visit.find->Text("name") + " in " +
                                        load.Text("name") +
                                        (visit.find->injected ? " (injected)" : "")};
    }
    return {ReasonCode::EntryNotCalled, "entry of " + library + " not called"};
  }

  // "Dll" was read, yet the loader went no further with it.
  static Why DllNotUsed(const Call& dll, const std::string& subkey) {
    const std::optional<hostos::Value> stored = hostos::GetValue(subkey, "Dll");
    const std::uint64_t room = dll.Number("size");
    bool terminated = false;
    // Looks at whole UTF-16 units, two bytes at a time, within both the stored data and the
    // caller's buffer. With 4 bytes of room and "ab" plus its NUL stored, only offsets 0 and 2 are
    // checked; the NUL at 4 lies outside, so the value counts as unterminated.
    for (std::size_t i = 0; stored && i + 1 < stored->data.size() && i + 1 < room; i += 2) {
      terminated = terminated || (stored->data[i] == 0 && stored->data[i + 1] == 0);
    }
    if (stored && !terminated) {
      return {ReasonCode::DllUnterminated,
              "Dll has no terminating NUL within " + std::to_string(room) + " bytes"};
    }
    return {ReasonCode::DllNotUsed, "Dll read but not used"};
  }

  // Drops reasons from earlier passes and appends the child, so children_ keeps the order in which
  // the visits closed.
  void Started(const std::string& name, Child child) {
    SubkeyOutcome& outcome = outcomes_[Fold(name)];
    outcome.started = true;
    outcome.reason.clear();
    children_.push_back(std::move(child));
  }

  std::string key_;
  std::uint64_t keyHandle_;
  std::vector<std::string> names_;  // the key's subkeys in enumeration order; the run changes none
  int pass_ = 0;                    // passes completed
  bool enumerated_ = false;
  // Whether the most recent enumeration gave the no-more-items result; if not, Finish counts the
  // unfinished pass.
  bool lastEnumEnded_ = false;
  std::optional<Visit> visit_;
  std::map<std::size_t, const hostos::StartRecord*> startsByCall_;
  std::map<std::string, SubkeyOutcome> outcomes_;  // by folded name
  // Includes names whose enumeration failed, so they are not reported as never enumerated.
  std::map<std::string, bool> seen_;
  std::vector<Child> children_;
};

}  // namespace

LoaderView AnalyseLoader(CallSpan span) {
  LoaderView view;
  std::size_t query = span.to;
  // The first successful QueryKeyInfo identifies the loader's key, and its handle is what the walk
  // follows.
  for (std::size_t i = span.from; i < span.to; ++i) {
    if (span[i].op == "QueryKeyInfo" && span[i].result == 0) {
      query = i;
      break;
    }
  }
  // Without such a call there is nothing to analyse, and the view goes back as constructed,
  // without ran being set.
  if (query == span.to) return view;
  const std::uint64_t keyHandle = span[query].Number("key");
  // Searches backwards from the query for the nearest successful open that gave this handle, since
  // a handle value may have been used before. The condition tests i and then lowers it, so the
  // loop covers query - 1 down to span.from without wrapping below 0.
  for (std::size_t i = query; i-- > span.from;) {
    if (span[i].op == "RegOpenKeyEx" && span[i].result == 0 && span[i].Number("key") == keyHandle) {
      view.key = span[i].Text("name");
      break;
    }
  }
  view.ran = true;
  Walk walk(view.key, keyHandle);
  // Passes the position within the span itself, not one counted from the query, because the start
  // records are matched by that index.
  for (std::size_t i = query + 1; i < span.to; ++i) walk.Take(i, span[i]);
  return walk.Finish(std::move(view));
}

}  // namespace sim
