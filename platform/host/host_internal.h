// What the divisions of the emulated OS share among themselves; not part of the control interface.
#ifndef VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H
#define VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host/host_os.h"

namespace hostos::detail {

// Each division returns to its boot state.
void ResetCallLog();
void ResetRegistry();
void ResetHeap();
void ResetModules();
void ResetDevices();
void ResetCardServices();
void ResetMisc();
void ResetAddresses();

// Four UTF-16 units, as one little-endian word (the host's order), narrowed to four bytes when
// all are ASCII.
[[gnu::always_inline]] inline bool NarrowFour(const char16_t* in, std::uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  for (std::size_t i = 0; i < 4; ++i) {
    if (in[i] >= 0x80) return false;
    out[i] = static_cast<std::uint8_t>(in[i]);
  }
  return true;
#endif
  std::uint64_t units;
  std::memcpy(&units, in, sizeof units);
  if ((units & 0xFF80FF80FF80FF80u) != 0) return false;
  // Bytes u0 0 u1 0 u2 0 u3 0 (low first) to u0 u1 u2 u3.
  const std::uint64_t pairs = (units | (units >> 8)) & 0x0000FFFF0000FFFFu;
  const auto bytes = static_cast<std::uint32_t>(pairs | (pairs >> 16));
  std::memcpy(out, &bytes, sizeof bytes);
  return true;
}

// `text` narrowed into `out` a byte a unit: true when every unit was ASCII (names and paths nearly
// always are); otherwise false, and `out` holds nothing of use. Eight units at a time where the
// machine has SSE2 (a start narrows its key path), then four (the last four overlapping the ones
// before): every text argument of every call comes here, most of them names of a few letters.
[[gnu::always_inline]] inline bool NarrowAscii(std::u16string_view text, std::uint8_t* out) {
  const std::size_t size = text.size();
  const char16_t* const in = text.data();
  if (size < 4) {
    for (std::size_t i = 0; i < size; ++i) {
      if (in[i] >= 0x80) return false;
      out[i] = static_cast<std::uint8_t>(in[i]);
    }
    return true;
  }
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= 8) {
    __m128i seenWide = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      seenWide = _mm_or_si128(seenWide, units);
      // A unit past 0xFF saturates, one from 0x80 shows in seenWide: either way it fails below.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
    }
    const __m128i beyondAscii = _mm_and_si128(seenWide, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyondAscii, _mm_setzero_si128())) != 0xFFFF) {
      return false;
    }
    if (i == size) return true;
  }
#endif
  for (; i + 4 < size; i += 4) {
    if (!NarrowFour(in + i, out + i)) return false;
  }
  return NarrowFour(in + size - 4, out + size - 4);
}

// `text` widened into `out` a byte a unit, in one pass: true when it was all ASCII (names and
// paths nearly always are); otherwise false, and `out` holds nothing of use. In line: the
// registry's lookups widen every name they are given.
inline bool WidenAscii(std::string_view text, std::u16string& out) {
  out.resize(text.size());
  unsigned char seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    seen |= byte;
    out[i] = byte;
  }
  return seen < 0x80;
}

// Opens a registry key for the platform's own use (OpenOwnDriverKey): null when absent; the handle
// counts as open (registry.cpp).
KeyHandle OpenForDriver(std::u16string_view path);

// Sets the thread's last error without logging a call: for the host's own operations that fail
// with a reason, as the device's do.
void SetLastErrorQuietly(u32 code);

// ---- The call log's own interface ----
//
// The log keeps each call as a small record and its arguments in arenas, and builds Call values
// only when the control interface is asked for them: most runs log millions of calls that nobody
// reads one by one.

// An operation's name, interned once per call site (a function-local static): counting and fault
// lookup then index a vector instead of searching by name.
using OpId = std::uint32_t;
OpId InternOp(std::string_view name);
// The same for an operation of the table (operations.h): a name it lacks is a Violation.
OpId InternPlatformOp(std::string_view name);

// One argument as a call site hands it over. name must outlive the process (a literal); texts
// are copied at once, UTF-16 ones without conversion. Four words, each written once where the
// call is made (a number of a shaped call, two): a text's length shares the number's place.
struct LogArg {
  enum class Kind : std::uint8_t { kNumber, kUtf8, kUtf16 };

  LogArg(const char* argName, std::uint64_t value) : name(argName), number(value), data(nullptr) {}
  LogArg(const char* argName, std::string_view text)
      : name(argName), kind(Kind::kUtf8), number(text.size()), data(text.data()) {}
  // A null text logs as "", as ToUtf8 converts it.
  LogArg(const char* argName, const char16_t* text)
      : LogArg(argName, text == nullptr ? std::u16string_view() : std::u16string_view(text)) {}
  LogArg(const char* argName, std::u16string_view text)
      : name(argName), kind(Kind::kUtf16), number(text.size()), data(text.data()) {}
  // Without a name: for a call whose shape names its arguments (CallShape). A number's name and
  // data are left unwritten, as nothing reads them: most arguments of most calls are numbers.
  LogArg(std::uint64_t value) : number(value) {}  // NOLINT(google-explicit-constructor)
  LogArg(const char16_t* text) : LogArg(nullptr, text) {}  // NOLINT(google-explicit-constructor)
  LogArg(std::string_view text) : LogArg(nullptr, text) {}  // NOLINT(google-explicit-constructor)
  LogArg(std::u16string_view text)  // NOLINT(google-explicit-constructor)
      : LogArg(nullptr, text) {}

  std::string_view Utf8() const {
    return {static_cast<const char*>(data), static_cast<std::size_t>(number)};
  }
  std::u16string_view Utf16() const {
    return {static_cast<const char16_t*>(data), static_cast<std::size_t>(number)};
  }

  const char* name;            // unset for a number without a name
  Kind kind = Kind::kNumber;
  std::uint64_t number = 0;    // a number's value; a text's length in units
  const void* data;            // a text's units; unset for a number without a name
};

// An argument's name interned once, where the call is made (a function-local static): the log
// then takes its id as it is rather than looking the name up by its address in every call.
struct ArgId {
  std::uint32_t id;
};
ArgId InternArgId(std::string_view name);

// What a call site's calls have in common: the operation and the names of the arguments it
// gives as the call begins, in their order. Made once for the call site (a function-local
// static), so that each call hands over the arguments' values alone.
template <std::size_t N>
struct CallShape {
  OpId op;
  std::uint32_t names[N];
};
template <std::size_t N>
CallShape<N> MakeCallShape(OpId op, const char* const (&names)[N]) {
  CallShape<N> shape{op, {}};
  for (std::size_t i = 0; i < N; ++i) shape.names[i] = InternArgId(names[i]).id;
  return shape;
}
// The shape of a call of an operation of the table (operations.h).
template <std::size_t N>
CallShape<N> PlatformCallShape(std::string_view op, const char* const (&names)[N]) {
  return MakeCallShape(InternPlatformOp(op), names);
}
// The shape of a call the emulated OS logs of its own (a child's entries), by any name.
template <std::size_t N>
CallShape<N> OwnCallShape(std::string_view op, const char* const (&names)[N]) {
  return MakeCallShape(InternOp(op), names);
}

std::size_t LogBegin(OpId op, const LogArg* args, std::size_t count);  // runs the call hook
// The same, args[i] named names[i] (their own names are not read): for a call site's shape
// (CallShape), its count known where the log is written, defined for the counts of the shapes
// there are (call_log.cpp).
template <std::size_t N>
std::size_t LogBegin(OpId op, const LogArg (&args)[N], const std::uint32_t (&names)[N]);
void LogArgument(std::size_t call, const LogArg& arg);
void LogArgument(std::size_t call, const LogArg& arg, ArgId name);  // arg's own name unread
void LogEnd(std::size_t call, std::uint64_t result, bool injected);  // and closes it
void LogClose(std::size_t call);  // it has returned: the listener may see it (once)
// What the fault counter reads in every logged call, in line at the call site: each operation's
// count of calls since Reset (by OpId), and whether any fault is set.
struct CallCounts {
  std::size_t* counts;
  bool anyFault;
};
extern CallCounts gCallCounts;
bool FaultAt(OpId op, std::size_t number, std::uint64_t& result);  // one is set: is it this call's?

// Counts the call; true when a fault is set for it, its result then in `result`. A flag and an
// out-parameter rather than an optional: the optional came back through memory, a byte written
// and a word read, which stalls the processor on every logged call.
inline bool TakeFault(OpId op, std::uint64_t& result) {
  const std::size_t number = ++gCallCounts.counts[op];
  if (__builtin_expect(!gCallCounts.anyFault, 1)) return false;
  return FaultAt(op, number, result);
}

// One logged call: recorded when it begins (so calls made from inside it follow it in the log),
// given its result when it ends.
class CallScope {
 public:
  CallScope(OpId op, std::initializer_list<LogArg> args) : CallScope(op, args.begin(), args.size()) {}
  CallScope(OpId op, const std::vector<LogArg>& args) : CallScope(op, args.data(), args.size()) {}
  // The arguments' values in the order of the shape's names: as many as it has, or the build
  // fails.
  template <std::size_t N>
  CallScope(const CallShape<N>& shape, const LogArg (&args)[N])
      : index_(LogBegin<N>(shape.op, args, shape.names)), injected_(TakeFault(shape.op, fault_)) {}
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope() {
    if (!returned_) LogClose(index_);  // a call that gave no result has still returned
  }

  std::size_t Index() const { return index_; }  // in Calls()
  bool Injected() const { return injected_; }
  std::uint64_t Fault() const { return fault_; }
  void Arg(const LogArg& arg) { LogArgument(index_, arg); }
  template <typename T>
  void Arg(const char* name, T value) {
    Arg(LogArg(name, value));
  }
  template <typename T>
  void Arg(ArgId name, T value) {
    LogArgument(index_, LogArg(value), name);
  }

  template <typename T>
  T Return(T result) {
    LogEnd(index_, ToNumber(result), injected_);
    returned_ = true;
    return result;
  }
  // Returns result to the caller but logs `shown` in its place: for addresses, which the log
  // shows as the emulated OS numbers them (see addresses.cpp).
  template <typename T>
  T ReturnShown(T result, std::uint64_t shown) {
    LogEnd(index_, shown, injected_);
    return result;
  }
  // The injected result, in the operation's own result type.
  template <typename T>
  T ReturnFault() {
    return Return(FromNumber<T>(Fault()));
  }

 private:
  CallScope(OpId op, const LogArg* args, std::size_t count)
      : index_(LogBegin(op, args, count)), injected_(TakeFault(op, fault_)) {}

  template <typename T>
  static std::uint64_t ToNumber(T value) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<std::uintptr_t>(value);
    } else {
      return static_cast<std::uint64_t>(value);
    }
  }
  template <typename T>
  static T FromNumber(std::uint64_t value) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
    } else {
      return static_cast<T>(value);
    }
  }

  std::size_t index_;
  std::uint64_t fault_ = 0;  // declared before injected_, which TakeFault sets with it
  bool injected_;
  bool returned_ = false;
};

inline std::uint64_t HandleValue(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// The numbers the log and the reports show for host addresses (addresses.cpp): a heap block gets
// its number when it is allocated and loses it when freed (an unknown block shows as itself); an
// entry point or callback, the first time it is shown. Null shows as 0.
std::uint64_t ShowNewBlock(const void* block, std::size_t size);
std::uint64_t ShownBlock(const void* block);
void ForgetBlock(const void* block);
std::uint64_t ShownCode(const void* code);

// A key's subkey stamp is a number that changes whenever a subkey of it comes, goes or is
// renamed, and differs between keys (0: no such key): the device manager's numbering of
// "Drivers\Active" looks at the subkeys again only when someone else changed them.
// DeleteKey, giving the subkey stamp of the key's parent before and after (both 0 when the key
// does not exist): one walk of the path where three lookups would make three.
std::pair<std::uint64_t, std::uint64_t> DeleteKeyStamped(std::string_view path);
// A key the platform keeps by its node for repeated use (the device manager's "Drivers\Active"
// and its active keys) rather than walking to it from the root each time. A hold keeps the node
// (a key deleted meanwhile answers as gone, as under an open handle) and counts as no open handle;
// it lapses when the key is deleted, when any key is renamed, or when the registry is reset.
struct HeldKey {
  void* key = nullptr;  // the registry's node; null: nothing held
  std::uint64_t resets = 0;
  std::uint64_t renames = 0;
};
HeldKey HoldKey(std::string_view path);  // nothing held when there is no such key
// Whether the key is there, at the path it was held by.
bool Holds(const HeldKey& held);
void ReleaseKey(HeldKey& held);  // nothing held afterwards
// The held key's subkey stamp; 0 when it no longer Holds.
std::uint64_t SubkeyStamp(const HeldKey& held);
// CreateKey, giving the subkey stamp of the key's parent once it is made, the key held in `made`.
std::uint64_t CreateKeyStamped(std::string_view path, HeldKey& made);
// The same for the subkey `name` of a held key (a name, not a path: no separator in it), without
// a walk from the root: the parent's subkey stamp once it is made; 0, nothing made and `made`
// untouched, when the parent no longer Holds.
std::uint64_t CreateSubkeyStamped(const HeldKey& parent, std::string_view name, HeldKey& made);
// DeleteKeyStamped of a held key, released; {0, 0} and nothing deleted when it no longer Holds.
std::pair<std::uint64_t, std::uint64_t> DeleteKeyStamped(HeldKey& held);
// Room for `count` more values in the held key (nothing when it no longer Holds): a key given
// its values one by one would otherwise grow its list to a few more than it holds.
void ReserveHeldValues(const HeldKey& held, std::size_t count);
// SetValue on the held key, without a walk of its path; on the key at `path` (made as SetValue
// makes it) when it no longer Holds. nameNumber: ValueNameNumber(name).
void SetHeldValue(const HeldKey& held, std::string_view path, std::uint32_t nameNumber,
                  std::string_view name, std::uint32_t type, const std::uint8_t* data,
                  std::size_t size);
// A value read where the registry keeps it, without a copy: valid until the registry changes.
struct ValueView {
  std::uint32_t type = 0;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
// The values of the key at path that `names` name, in their order, into out[0], out[1], ... (none
// for a name it lacks); false, out untouched, when there is no such key. One walk of the path for
// them all.
bool GetValueViews(std::string_view path, std::initializer_list<std::u16string_view> names,
                   std::optional<ValueView>* out);
// The same for the subkey `name` of a held key (a name, not a path: no separator in it), the
// `count` values named by their numbers (ValueNameNumber): a lookup that names the same values in
// start after start then compares numbers, not names.
bool GetValueViews(const HeldKey& parent, std::string_view name, const std::uint32_t* nameNumbers,
                   std::size_t count, std::optional<ValueView>* out);

// The device manager's own use of the module loader: counted in the module's stats, not logged.
ModuleHandle LoadForDevice(std::string_view fileName, ModuleAbsence& why);  // null: see why
bool HasExport(ModuleHandle module, std::string_view entry);
std::optional<std::uint64_t> InitResultOf(ModuleHandle module, std::string_view entry);  // none: default
bool IsCode(ModuleHandle module);                                   // added with AddCodeModule
EntryAddress CodeExport(ModuleHandle module, std::string_view entry);  // null: not one
const std::string& NameOf(ModuleHandle module);  // valid while the module is known
void ReleaseForDevice(ModuleHandle module);

// Value data as the registry keeps it: 32-bit numbers and UTF-16 units, little-endian.
Bytes NumberData(std::uint32_t number);
void AppendUtf16(Bytes& data, std::u16string_view text);  // the units and a NUL
std::u16string Utf16UpToNul(const Bytes& data);

// ASCII case folding, as the registry and the module loader compare names.
std::string Fold(std::string_view text);
std::u16string Fold(std::u16string_view text);

}  // namespace hostos::detail

#endif  // VEXAMF_PLATFORM_HOST_HOST_INTERNAL_H
