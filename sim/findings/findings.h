// What the report says, worked out from the run's call log and the emulated OS's state: the
// outcome, the children in start order, the subkeys that did not start and why, the probe and the
// teardown, the starts and the calls. Plain data: every report is written from these alone, and
// the emulated OS may be reset once they are made.
#ifndef VEXAMF_SIM_FINDINGS_FINDINGS_H
#define VEXAMF_SIM_FINDINGS_FINDINGS_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/diagnostics/diagnostic.h"
#include "sim/findings/call_log_view.h"
#include "sim/findings/reason_code.h"
#include "sim/input/regfile/regfile.h"
#include "sim/input/scenario.h"

namespace sim {

// The emulated OS's records, copied out of it (its start records shared): plain values, which
// outlive its next Reset.
using hostos::ArgValue;
using hostos::Call;
using hostos::ParamCopy;
using hostos::SharedBytes;
using hostos::StartRecord;

// A long value is held once however many parameters carry it (SharedBytes): the reports meet
// it again by its Identity(). The device manager's own form, so that a child reads its start's
// parameters and values where the start record keeps them.
using Param = hostos::ParamCopy;

struct Origin {
  // As the registry file was named (an included file: relative to its includer); the import's
  // own text, held once for every place in the file.
  regfile::SharedText file;
  int line = 0;
  int column = 0;
  std::vector<std::string> includedFrom;  // the #include lines that led there, nearest first
};

// A library child's load and entry, as their calls gave them: out of the child's line, since
// most children are devices, whose start record holds the same.
struct LibraryLoad {
  std::string key;     // the full path its entry was handed
  std::string module;  // the library
  std::string entry;
  std::string via;     // "LoadModule" or "LoadDriverModule"
};

struct Child {
  int pass = 0;                        // the loader's walk, from 1
  bool library = false;
  bool released = false;               // a library child: FreeModule after the entry returned
  std::optional<std::uint64_t> order;  // "Order" as stored; none when its read failed
  std::string name;                    // the subkey
  // The device manager's record of its start, which Findings::starts keeps; null for a library
  // child. What the record holds is read there rather than copied, a child for every start.
  const StartRecord* start = nullptr;
  std::shared_ptr<const LibraryLoad> load;  // a library child's; null for a device child
  // Where a registry file declared its key, in LoaderView::origins (see AddOrigins); null when
  // none did. Kept apart, as it is found once the run has ended: a run starting thousands of
  // children holds them all at once.
  const Origin* origin = nullptr;

  // A device child's handle and what its init entry returned; 0 for a library child.
  std::uint64_t Handle() const { return start == nullptr ? 0 : start->handle; }
  std::uint64_t InitResult() const {
    return start == nullptr ? 0 : start->initResult.value_or(0);
  }
  const std::optional<std::vector<Param>>& Params() const {  // none: started without parameters
    static const std::optional<std::vector<Param>> kNone;
    return start == nullptr ? kNone : start->params;
  }
  // The active key the device manager made for it, and the values it held when init was called.
  const std::string& ActiveKey() const {
    static const std::string kNone;
    return start == nullptr ? kNone : start->activeKey;
  }
  const std::vector<Param>& ActiveValues() const {
    static const std::vector<Param> kNone;
    return start == nullptr ? kNone : start->activeValues;
  }
  // "COM5:"; "" for a device without "Prefix"
  const std::string& DeviceName() const {
    static const std::string kNone;
    return start == nullptr ? kNone : start->deviceName;
  }
  // Both: the full path the child was handed, the library, its entry (for a device, its init
  // entry) and how it was loaded ("LoadModule" or "LoadDriverModule").
  const std::string& Key() const { return start != nullptr ? start->key : Loaded().key; }
  const std::string& Module() const { return start != nullptr ? start->dll : Loaded().module; }
  const std::string& Entry() const { return start != nullptr ? start->initEntry : Loaded().entry; }
  const std::string& Via() const { return start != nullptr ? start->via : Loaded().via; }

 private:
  const LibraryLoad& Loaded() const {
    static const LibraryLoad kNone;
    return load == nullptr ? kNone : *load;
  }
};

// What made a reason: the registry files, the image's module list, a knob of the scenario
// (init_result, present = false, fail_start, ...) or an injected fault.
enum class Cause { Registry, Image, Scenario, Injected };
inline const char* CauseName(Cause cause) {
  switch (cause) {
    case Cause::Image:
      return "image";
    case Cause::Scenario:
      return "scenario";
    case Cause::Injected:
      return "injected";
    default:
      return "registry";
  }
}

struct NotStarted {
  std::string name;
  std::string key;
  std::string reason;  // for people: "Flags 0x4", "library not found: x.dll (LoadDriverModule)"
  ReasonCode code = ReasonCode::NotActivated;
  std::optional<Origin> origin;  // where a registry file declared its key (see AddOrigins)
  Cause cause = Cause::Registry;
  int pass = 0;                        // the last pass that looked at it; 0: none did
  std::optional<std::uint64_t> order;  // "Order" as stored, when it is a number
  std::string dll;                     // "Dll" as stored, when it is a string
};

// insert: the card's own driver, which the device manager starts from the card's device key.
struct ParentView {
  bool tried = false;   // the bus started it (insert mode)
  bool started = false;
  bool initCalled = false;  // its init entry ran (a start that gave 0 may have called it)
  std::string name;     // the card key's own name
  std::string key;
  std::uint64_t handle = 0;
  std::string module;
  std::string entry;    // its init entry
  std::string via;
  std::uint64_t initResult = 0;
  std::string activeKey;
  std::vector<Param> activeValues;  // when its init was called
  std::string deviceName;
  // not started
  ReasonCode code = ReasonCode::NotActivated;
  std::string reason;
  Cause cause = Cause::Registry;
  std::optional<Origin> origin;  // its key's header, or the value behind the reason
  std::string originValue;       // that value's name, "" for the header
  // its stop at the end of the run
  bool stopped = false;
  std::string deinit;  // the deinit entry called, "" when none
};

// The slots the outcome names; those beyond are counted.
constexpr std::size_t kSlotsNamed = 8;

struct LoaderView {
  bool ran = false;  // the key was opened and its subkeys counted
  std::string key;   // the key walked
  int passes = 0;
  std::vector<Child> children;         // in start order
  // The children's origins, which they point to; shared, so that a copy's children point to
  // origins that live as long as they do.
  std::shared_ptr<const std::vector<Origin>> origins;
  std::vector<NotStarted> notStarted;  // in enumeration order
  // The subkey each of the first kSlotsNamed activations was for (slot i of the list holds the
  // result of the i-th), and how many there were: the outcome names a few slots, not thousands.
  std::vector<std::string> slotChildren;
  std::size_t activations = 0;
};

struct RegisterRead {
  std::string label;  // from the trace text, e.g. "COR_FN0"
  std::uint64_t offset = 0;
  std::uint64_t value = 0;  // the byte after the access, as traced
  bool ok = false;          // the access succeeded
};

struct ProbeView {
  bool ran = false;
  std::uint64_t waitedMs = 0;
  std::string socket;              // the two bytes as hex; "" when not found
  std::string socketProblem;       // why not, when not
  std::vector<std::string> debug;  // the socket lookup's messages, as printed
  // Card Services
  bool bindTried = false;
  bool loaded = false;
  bool notInImage = false;  // not loaded: the image given does not list "pcmcia.dll"
  std::vector<std::string> missingExports;
  std::size_t lookups = 0;
  bool released = false;  // "pcmcia.dll" freed again
  // registration
  bool registrationTried = false;
  std::uint64_t client = 0;
  bool deregistered = false;                 // "CardDeregisterClient" was called for it
  std::optional<std::uint64_t> refusedWith;  // the last error read after a refusal
  std::vector<RegisterRead> registers;
  struct Trace {
    std::string text;                    // as handed over, unformatted
    std::optional<std::uint64_t> value;  // for the texts that take a number
  };
  std::vector<Trace> traces;  // every text handed to the trace, in order
};

struct Stop {
  std::uint64_t handle = 0;
  // The device's key where its start's record keeps it (Findings::starts holds the records);
  // null when the handle is not one that was started.
  const std::string* startedKey = nullptr;
  // The child's deinit entry the device manager called, "" when none: one text held for the
  // many stops that name the same entry.
  regfile::SharedText deinit;
  std::string_view Key() const {  // "" when the handle is not one that was started
    return startedKey == nullptr ? std::string_view() : std::string_view(*startedKey);
  }
};

struct TeardownView {
  bool called = false;
  std::uint64_t result = 0;
  std::vector<Stop> stops;
  std::vector<std::string> stillLoaded;  // child libraries not released
  std::size_t clientsRegistered = 0;     // Card Services clients left registered
};

struct FaultView {
  std::string op;
  std::uint64_t at = 0;
  std::uint64_t result = 0;
  bool fired = false;
};

// The libraries the run's loads named, the driver's and the device manager's ("pcmcia.dll"
// aside, which Card Services switches itself), measured against the image when one was given.
struct LibrariesView {
  bool imageGiven = false;
  std::vector<std::string> found;       // loads found them, first load first
  std::vector<std::string> notInImage;  // loads named them, and the image does not list them
};

struct Findings {
  std::string outcome;  // one sentence: what the export returned, and why when null
  ParentView parent;
  LoaderView loader;
  ProbeView probe;
  TeardownView teardown;
  std::vector<FaultView> faults;
  std::vector<Diagnostic> warnings;  // the warnings (not the notes) on the input and the run
  LibrariesView libraries;
  std::vector<KnobWarning> knobWarnings;  // knobs that matched nothing or were given twice
  std::size_t liveBlocks = 0, liveBytes = 0, allocations = 0, failedAllocations = 0;
  std::size_t openKeys = 0;
  std::uint64_t virtualMs = 0;
  // The run's calls but the loader's visits of subkeys (which the loader view has read) and the
  // device manager's own calls, which deviceCalls keeps in brief: together, in log order, what
  // the reports' events are drawn from.
  KeptCalls calls;
  DeviceCalls deviceCalls;
  // What the device manager did in each start the driver asked for, in start order: the OS's
  // own records, shared (never null once a run is observed).
  std::shared_ptr<const hostos::StartList> starts;
  // Every call of the run, when the run kept them (the reports' call logs show them); else empty.
  std::vector<Call> log;
};

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_FINDINGS_H
