// The call log and fault injection: every operation the driver calls is recorded here with its
// arguments and result, and any of them can be told to fail at its k-th call.
//
//   operations      interned names with their call counts and faults (names outlive Reset)
//   records         one fixed-size record per call, its arguments encoded in a byte stream,
//                   UTF-16 texts as the driver passed them (ASCII ones a byte a unit)
//   Call values     built from the records on demand; once asked for, kept up to date
//   delivery        each call, once returned, handed to the listener in log order; a log that
//                   does not keep its calls then forgets them
//   control         Calls, CallsOf, Trace, CallCount, FailAt, the hook, the public recorders
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/host/host_internal.h"
#include "platform/host/log_store.h"

namespace hostos {
namespace {

using detail::LogArg;
using detail::NarrowAscii;
using detail::OpId;

struct Fault {
  std::size_t at = 0;
  std::uint64_t result = 0;
};

struct Operation {
  std::string name;
  std::vector<Fault> faults;  // since Reset, in the order set
};

// Interned names survive Reset, so that the ids call sites keep in statics stay valid.
struct Names {
  std::vector<Operation> operations;                 // by OpId
  std::vector<std::size_t> counts;                   // by OpId: calls since Reset, injected ones too
  std::map<std::string, OpId, std::less<>> byName;   // name -> OpId
  std::deque<std::string> argNames;                  // by argument name id; never move
  std::map<std::string, std::uint32_t, std::less<>> argIds;
  // Argument names come as literals: their address finds their id without comparing text.
  struct Cached {
    const char* name = nullptr;
    std::uint32_t id = 0;
  };
  std::array<Cached, 256> byAddress{};  // by the top byte of the address's hash
};

// Objects of the library rather than function-local statics: every logged call reaches them
// several times, and a static's guard costs a call each time. Nothing runs before the library's
// own initialisation that could log a call.
Names gNames;

inline Names& Interned() { return gNames; }

std::uint32_t InternArgName(std::string_view name) {
  Names& names = Interned();
  auto found = names.argIds.find(name);
  if (found == names.argIds.end()) {
    names.argNames.emplace_back(name);
    const auto id = static_cast<std::uint32_t>(names.argNames.size() - 1);
    found = names.argIds.emplace(names.argNames.back(), id).first;
  }
  return found->second;
}

[[gnu::noinline]] std::uint32_t CacheArgName(Names::Cached& cached, const char* name) {
  cached = Names::Cached{name, InternArgName(name)};
  return cached.id;
}

// name lives as long as the process (a literal, or a name kept by KeepArgName). Inline: every
// argument of every logged call comes here, and a call of its own cost as much as the look.
[[gnu::always_inline]] inline std::uint32_t ArgNameId(const char* name) {
  Names& names = Interned();
  Names::Cached& cached =
      names.byAddress[static_cast<std::size_t>(
          (std::uint64_t{reinterpret_cast<std::uintptr_t>(name)} * 0x9E3779B97F4A7C15u) >> 56)];
  if (__builtin_expect(cached.name != name, 0)) return CacheArgName(cached, name);
  return cached.id;
}

// An argument in the stream: a header (name id and kind), then a number, or a length and the
// text's units; UTF-16 texts that are all ASCII take one byte a unit.
enum ArgKind : std::uint8_t { kNumber = 0, kUtf8 = 1, kAscii16 = 2, kUtf16 = 3 };

using DecodedArg = detail::LoggedArg;

bool IsAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// A UTF-16 text kept as its bytes (perhaps unaligned), as UTF-8.
std::string WideText(const char* wide, std::size_t length) {
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), wide, length * sizeof(char16_t));
  return ToUtf8(text);
}

struct CallRecord {
  std::uint64_t result;
  std::uint64_t firstArg;  // stream offset of its arguments given while it was the newest
  OpId op;
  std::uint16_t argCount;  // how many of them
  // Whole bytes rather than bits: each is written on its own in every call, and a bit is a read
  // of its byte, a change and a write. A chunk holds as many records either way.
  bool injected;
  bool late;    // has arguments given after a later call began, kept in CallLogState::late
  bool closed;  // it has returned
  // Its arguments are entries of CallLogState::flat (from firstArg) rather than encoded in the
  // stream: a log that does not keep its calls spares the encoding, as nobody reads them twice.
  bool flat;
  // Flat, with at least one entry, all of them one after another in one chunk: read where they
  // are (a reader then asks nothing else of the record).
  bool inPlace;
};

constexpr std::size_t kNoCall = static_cast<std::size_t>(-1);

struct CallLogState {
  detail::ChunkedArray<CallRecord> calls;        // the calls from index `stored` on
  detail::ByteStream args;                       // encoded arguments; flat records' texts
  detail::ChunkedArray<DecodedArg> flat;         // flat records' arguments
  std::deque<std::string> longTexts;             // flat records' texts too long for a chunk
  std::size_t base = 0;                          // calls forgotten (KeepCalls(false))
  std::size_t stored = 0;                        // the index of calls[0]: at most base
  std::size_t delivered = 0;                     // calls the listener has seen
  bool keep = true;
  bool delivering = false;
  std::function<void(const CallRef&)> listener;
  std::multimap<std::size_t, std::size_t> late;  // call -> stream offsets (flat: entries), in order
  std::size_t tailCall = kNoCall;                // the call whose arguments end the stream
  // The call logged last while the log holds it, and its record: most arguments given late and
  // most ends are that call's, found without indexing the chunks.
  std::size_t newestCall = kNoCall;
  CallRecord* newest = nullptr;
  std::vector<Call> built;                       // Call values of calls[0, built.size())
  bool keepBuilt = false;                        // built covers every call, and must go on doing so
  bool fired = false;
  std::function<void(const Call&)> hook;
};

CallLogState gState;

inline CallLogState& State() { return gState; }

std::size_t Total() { return State().stored + State().calls.size(); }

[[noreturn, gnu::noinline, gnu::cold]] void NotInLog(std::size_t index) {
  Violation("call " + std::to_string(index) + " is not in the log (" +
            (index < State().base ? "forgotten: the log does not keep its calls" : "not made yet") +
            ")");
}

inline const CallRecord& Record(std::size_t index) {
  const CallLogState& state = State();
  if (index == state.newestCall) return *state.newest;
  const std::size_t at = index - state.stored;  // wraps for one dropped from the arrays
  if (at >= state.calls.size() || index < state.base) NotInLog(index);
  return state.calls[at];
}
CallRecord& MutableRecord(std::size_t index) { return const_cast<CallRecord&>(Record(index)); }

// A call's arguments decoded for the CallRef reads of one call after another (the listener asks
// several of each): name ids, kinds, numbers, where each one starts. The newest call's are
// written here as it is logged; another's are decoded from the stream when asked for.

// A list that keeps its elements' memory when cleared and hands out a slot to fill: the newest
// call's arguments are added to it in every logged call.
class DecodedList {
 public:
  void clear() { size_ = 0; }
  DecodedArg& Add() {
    if (size_ == items_.size()) items_.resize(2 * items_.size() + 8);
    return items_[size_++];
  }
  std::size_t size() const { return size_; }
  const DecodedArg& operator[](std::size_t i) const { return items_[i]; }

 private:
  std::vector<DecodedArg> items_;
  std::size_t size_ = 0;
};

struct Decoded {
  std::size_t index = kNoCall;
  DecodedList args;
};
Decoded gDecoded;

void ForgetDecoded() { gDecoded.index = kNoCall; }

// Fills the element in place: a temporary copied in stalls on its own fresh stores.
DecodedArg& AddDecoded(DecodedList& args, std::uint32_t name, ArgKind kind,
                       std::uint64_t number, std::size_t at) {
  DecodedArg& arg = args.Add();
  arg.name = name;
  arg.isNumber = kind == kNumber;
  if (kind == kNumber) {
    arg.number = number;
  } else {
    arg.at = at;
  }
  arg.text = nullptr;
  arg.length = 0;
  arg.wide = nullptr;
  return arg;
}

// Encodes arguments straight into the stream's current chunk, or, for one that does not fit in
// what is left of it, into a buffer handed over whole.
class Encoder {
 public:
  // decoded, when given, gets each argument as it is put.
  explicit Encoder(detail::ByteStream& out, DecodedList* decoded = nullptr)
      : out_(out), decoded_(decoded) {}
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // The arguments one after another, with one look for room in the stream for all of them;
  // names(i) is the name id of args[i].
  template <typename Names>
  void Put(const LogArg* args, std::size_t count, Names names) {
    std::size_t bound = 0;
    for (std::size_t i = 0; i < count; ++i) bound += Bound(args[i]);
    std::uint8_t* const room = out_.Reserve(bound);
    if (room == nullptr) {
      for (std::size_t i = 0; i < count; ++i) Put(args[i], names(i));
      return;
    }
    std::uint8_t* end = room;
    const std::size_t at = out_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t id = names(i);
      DecodedArg* decoded = Decode(id, args[i], at + static_cast<std::size_t>(end - room));
      end = Encode(end, id, args[i], decoded);
    }
    out_.Commit(static_cast<std::size_t>(end - room));
  }

  void Put(const LogArg& arg, std::uint32_t id) {
    DecodedArg* decoded = Decode(id, arg, out_.size());
    const std::size_t bound = Bound(arg);
    if (std::uint8_t* room = out_.Reserve(bound)) {
      out_.Commit(static_cast<std::size_t>(Encode(room, id, arg, decoded) - room));
      return;
    }
    decoded = nullptr;  // its bytes go through the buffer
    std::vector<std::uint8_t> buffer(bound);
    out_.PutBytes(buffer.data(),
                  static_cast<std::size_t>(Encode(buffer.data(), id, arg, decoded) - buffer.data()));
  }

 private:
  static constexpr std::size_t kMaxNumber = 10;  // bytes of a 64-bit number, seven bits a byte

  // The most the argument can take in the stream.
  static std::size_t Bound(const LogArg& arg) {
    switch (arg.kind) {
      case LogArg::Kind::kNumber:
        return 2 * kMaxNumber;
      case LogArg::Kind::kUtf8:
        return 2 * kMaxNumber + arg.Utf8().size();
      case LogArg::Kind::kUtf16:
        break;
    }
    return 2 * kMaxNumber + arg.Utf16().size() * sizeof(char16_t);
  }

  DecodedArg* Decode(std::uint32_t id, const LogArg& arg, std::size_t at) {
    if (decoded_ == nullptr) return nullptr;
    return &AddDecoded(*decoded_, id, arg.kind == LogArg::Kind::kNumber ? kNumber : kUtf8,
                       arg.kind == LogArg::Kind::kNumber ? arg.number : 0, at);
  }

  static std::uint8_t* Number(std::uint8_t* out, std::uint64_t value) {
    while (value >= 0x80) {
      *out++ = static_cast<std::uint8_t>(value | 0x80);
      value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
  }

  // Writes the argument at out; returns the end of what it wrote. decoded, when given, learns
  // where a text's bytes are when they are kept a byte a unit.
  static inline std::uint8_t* Encode(std::uint8_t* out, std::uint32_t id, const LogArg& arg,
                                     DecodedArg* decoded) {
    const std::uint64_t name = std::uint64_t{id} << 2;
    switch (arg.kind) {
      case LogArg::Kind::kNumber:
        return Number(Number(out, name | kNumber), arg.number);
      case LogArg::Kind::kUtf8:
        out = Number(Number(out, name | kUtf8), arg.Utf8().size());
        std::memcpy(out, arg.Utf8().data(), arg.Utf8().size());
        Bytes(decoded, out, arg.Utf8().size());
        return out + arg.Utf8().size();
      case LogArg::Kind::kUtf16:
        break;
    }
    const std::u16string_view text = arg.Utf16();
    const bool ascii = IsAscii(text);
    out = Number(Number(out, name | (ascii ? kAscii16 : kUtf16)), text.size());
    if (!ascii) {
      std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
      return out + text.size() * sizeof(char16_t);
    }
    Bytes(decoded, out, text.size());
    for (char16_t unit : text) *out++ = static_cast<std::uint8_t>(unit);
    return out;
  }

  static void Bytes(DecodedArg* decoded, const std::uint8_t* at, std::size_t length) {
    if (decoded == nullptr) return;
    decoded->text = reinterpret_cast<const char*>(at);
    decoded->length = length;
  }

  detail::ByteStream& out_;
  DecodedList* decoded_;
};

// Where a flat record's text goes: in one run of the stream (a chunk's rest is left unused when
// the text does not fit), or on its own when it is longer than a chunk could take.
const char* KeepText(const void* bytes, std::size_t length) {
  CallLogState& state = State();
  if (length > detail::kLogChunkBytes / 4) {
    state.longTexts.emplace_back(static_cast<const char*>(bytes), length);
    return state.longTexts.back().data();
  }
  std::uint8_t* room = state.args.Reserve(length);
  if (room == nullptr) {
    state.args.SkipToNextChunk();
    room = state.args.Reserve(length);
  }
  if (length != 0) std::memcpy(room, bytes, length);
  state.args.Commit(length);
  return reinterpret_cast<const char*>(room);
}

// A text argument's flat entry: its bytes kept in the stream (or on their own), ASCII ones narrowed.
[[gnu::noinline]] void FlatText(DecodedArg& entry, const LogArg& arg) {
  CallLogState& state = State();
  if (arg.kind == LogArg::Kind::kUtf8) {
    entry.length = arg.Utf8().size();
    entry.text = KeepText(arg.Utf8().data(), arg.Utf8().size());
    return;
  }
  const std::u16string_view text = arg.Utf16();
  entry.length = text.size();
  // Most texts are short and ASCII: narrowed straight into the stream, and kept there unless a
  // unit beyond ASCII turns up.
  if (std::uint8_t* room = text.size() <= 256 ? state.args.Reserve(text.size()) : nullptr) {
    if (NarrowAscii(text, room)) {
      state.args.Commit(text.size());
      entry.text = reinterpret_cast<const char*>(room);
      return;
    }
  }
  if (!IsAscii(text)) {
    entry.wide = KeepText(text.data(), text.size() * sizeof(char16_t));
    return;
  }
  const std::string narrow(text.begin(), text.end());
  entry.text = KeepText(narrow.data(), narrow.size());
}

// Appends the argument's flat entry; returns its position. Inline, the texts aside: most
// arguments are numbers, and a call of its own cost more than filling the entry.
[[gnu::always_inline]] inline std::size_t AddFlat(const LogArg& arg, std::uint32_t name) {
  CallLogState& state = State();
  const std::size_t position = state.flat.size();
  DecodedArg& entry = state.flat.Add();
  entry.name = name;
  entry.isNumber = arg.kind == LogArg::Kind::kNumber;
  if (arg.kind == LogArg::Kind::kNumber) {
    entry.number = arg.number;
    return position;
  }
  entry.text = nullptr;
  entry.length = 0;
  entry.wide = nullptr;
  // Most texts are short UTF-16 ones, all ASCII: narrowed straight into the stream here, the
  // rest (and a text that turns out not to be ASCII) out of line.
  const std::u16string_view text = arg.Utf16();
  if (arg.kind == LogArg::Kind::kUtf16 && text.size() <= 64) {
    if (std::uint8_t* room = state.args.Reserve(text.size())) {
      if (NarrowAscii(text, room)) {
        state.args.Commit(text.size());
        entry.length = text.size();
        entry.text = reinterpret_cast<const char*>(room);
        return position;
      }
    }
  }
  FlatText(entry, arg);
  return position;
}

// A flat entry as a Call's argument.
std::pair<std::string, ArgValue> BuildFlatArg(const DecodedArg& entry) {
  std::string name = Interned().argNames[entry.name];
  if (entry.isNumber) return {std::move(name), entry.number};
  if (entry.wide != nullptr) return {std::move(name), WideText(entry.wide, entry.length)};
  return {std::move(name), std::string(entry.text, entry.length)};
}

// Visits a flat record's entries in call order.
template <typename Visit>
void ForEachFlat(std::size_t index, Visit visit) {
  const CallLogState& state = State();
  const CallRecord& record = Record(index);
  for (std::uint16_t i = 0; i < record.argCount; ++i) {
    visit(state.flat[static_cast<std::size_t>(record.firstArg) + i]);
  }
  if (record.late) {
    auto [begin, end] = state.late.equal_range(index);
    for (auto it = begin; it != end; ++it) visit(state.flat[it->second]);
  }
}

std::pair<std::string, ArgValue> BuildArg(std::size_t at) {
  detail::ByteStream::Reader in(State().args, at);
  const std::uint64_t header = in.Number();
  std::string name = Interned().argNames[static_cast<std::size_t>(header >> 2)];
  const auto kind = static_cast<ArgKind>(header & 3);
  if (kind == kNumber) return {std::move(name), in.Number()};
  const auto length = static_cast<std::size_t>(in.Number());
  if (kind == kUtf16) {
    std::u16string text(length, u'\0');
    for (char16_t& unit : text) {
      std::uint8_t bytes[sizeof(char16_t)];
      for (std::uint8_t& byte : bytes) byte = in.Byte();
      std::memcpy(&unit, bytes, sizeof unit);
    }
    return {std::move(name), ToUtf8(text)};
  }
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(in.Byte());
  return {std::move(name), std::move(text)};
}

// The stream offset just past the argument at `at`.
std::size_t SkipArg(std::size_t at) {
  detail::ByteStream::Reader in(State().args, at);
  const std::uint64_t header = in.Number();
  const auto kind = static_cast<ArgKind>(header & 3);
  if (kind == kNumber) {
    in.Number();
    return in.At();
  }
  const auto length = static_cast<std::size_t>(in.Number());
  return in.At() + length * (kind == kUtf16 ? sizeof(char16_t) : 1);
}

// Visits the stream offsets of a call's arguments in call order until visit returns true.
template <typename Visit>
void ForEachArg(std::size_t index, Visit visit) {
  const CallLogState& state = State();
  const CallRecord& record = Record(index);
  std::size_t at = static_cast<std::size_t>(record.firstArg);
  for (std::uint16_t i = 0; i < record.argCount; ++i) {
    if (visit(at)) return;
    at = SkipArg(at);
  }
  if (record.late) {
    auto [begin, end] = state.late.equal_range(index);
    for (auto it = begin; it != end; ++it) {
      if (visit(it->second)) return;
    }
  }
}

const DecodedList& DecodedArgs(std::size_t index) {
  if (gDecoded.index == index) return gDecoded.args;
  gDecoded.args.clear();
  gDecoded.index = index;
  if (Record(index).flat) {
    ForEachFlat(index, [](const DecodedArg& entry) { gDecoded.args.Add() = entry; });
    return gDecoded.args;
  }
  ForEachArg(index, [](std::size_t at) {
    detail::ByteStream::Reader in(State().args, at);
    const std::uint64_t header = in.Number();
    const auto kind = static_cast<ArgKind>(header & 3);
    DecodedArg& arg = AddDecoded(gDecoded.args, static_cast<std::uint32_t>(header >> 2), kind,
                                 kind == kNumber ? in.Number() : 0, at);
    if (kind == kUtf8 || kind == kAscii16) {
      arg.length = static_cast<std::size_t>(in.Number());
      arg.text = reinterpret_cast<const char*>(State().args.Contiguous(in.At(), arg.length));
    }
    return false;
  });
  gDecoded.index = index;
  return gDecoded.args;
}

// The id of an argument name asked for by a reader, or none when no call has had it.
std::optional<std::uint32_t> KnownArgName(std::string_view name) {
  const Names& names = Interned();
  const auto found = names.argIds.find(name);
  if (found == names.argIds.end()) return std::nullopt;
  return found->second;
}

// The text of the text argument at stream offset at, as UTF-8.
std::string TextAt(std::size_t at) {
  detail::ByteStream::Reader in(State().args, at);
  const auto kind = static_cast<ArgKind>(in.Number() & 3);
  if (kind == kUtf16) return std::get<std::string>(BuildArg(at).second);
  std::string text(static_cast<std::size_t>(in.Number()), '\0');
  for (char& c : text) c = static_cast<char>(in.Byte());
  return text;
}

Call BuildCall(std::size_t index) {
  const CallRecord& record = Record(index);
  Call call{Interned().operations[record.op].name, {}, record.result, record.injected};
  call.args.reserve(record.argCount);
  if (record.flat) {
    ForEachFlat(index, [&](const DecodedArg& entry) { call.args.push_back(BuildFlatArg(entry)); });
    return call;
  }
  ForEachArg(index, [&](std::size_t at) {
    call.args.push_back(BuildArg(at));
    return false;
  });
  return call;
}

void BuildAll() {
  CallLogState& state = State();
  if (state.base != 0) Violation("the call log does not keep its calls (KeepCalls(false))");
  state.built.reserve(state.calls.size());
  while (state.built.size() < state.calls.size()) state.built.push_back(BuildCall(state.built.size()));
  state.keepBuilt = true;
}

void DeliverRecord(std::size_t index, const CallRecord& record);

// Hands the listener every call that has returned with all calls before it; forgets them when
// the log does not keep its calls and none is in progress.
// The parts of a forgotten log that few calls leave anything in, out of Deliver's line (their
// clearing takes calls of the library's own, and so saved registers and a frame in every call).
[[gnu::noinline]] void ForgetRest() {
  CallLogState& state = State();
  state.longTexts.clear();
  state.late.clear();
  std::vector<Call>().swap(state.built);
}

// Forgotten calls leave the arrays a batch at a time: clearing them after every call took a
// tenth of the log's instructions. A batch is small enough to stay in the processor's cache.
constexpr std::size_t kDropEvery = 64;

[[gnu::noinline]] void DropForgotten() {
  CallLogState& state = State();
  ForgetDecoded();
  state.newestCall = kNoCall;
  state.stored = Total();
  state.calls.clear();
  state.args.clear();
  state.flat.clear();
  if (!state.longTexts.empty() || !state.late.empty() || !state.built.empty()) ForgetRest();
  state.tailCall = kNoCall;
  state.keepBuilt = false;  // built, which covered every call, is gone with them
}

// After a delivery: a log that does not keep its calls forgets those delivered once none is in
// progress.
inline void ForgetDelivered() {
  CallLogState& state = State();
  if (!state.keep && state.delivered == Total()) {
    state.base = state.delivered;
    state.newestCall = kNoCall;  // forgotten with the rest
    if (state.calls.size() >= kDropEvery || state.keepBuilt) DropForgotten();
  }
}

// due: the record of the call next in line, when the caller has it at hand.
void Deliver(const CallRecord* due = nullptr) {
  CallLogState& state = State();
  if (state.delivering) return;  // a call made by the listener waits for the loop below
  state.delivering = true;
  while (state.delivered < Total()) {
    const CallRecord& record = due != nullptr ? *due : Record(state.delivered);
    due = nullptr;
    if (!record.closed) break;
    if (state.listener) DeliverRecord(state.delivered, record);
    ++state.delivered;
  }
  state.delivering = false;
  ForgetDelivered();
}

// The call at index, built afresh unless the log keeps it built.
template <typename Visit>
void WithCall(std::size_t index, Visit visit) {
  (void)Record(index);
  const CallLogState& state = State();
  if (index < state.built.size()) {
    visit(state.built[index]);
  } else {
    visit(BuildCall(index));
  }
}

// A name given at run time, kept where its address stays valid.
const char* KeepArgName(const std::string& name) {
  return Interned().argNames[InternArgName(name)].c_str();
}

std::vector<LogArg> ToLogArgs(const std::vector<std::pair<std::string, ArgValue>>& args) {
  std::vector<LogArg> converted;
  converted.reserve(args.size());
  for (const auto& [name, value] : args) {
    if (std::holds_alternative<std::string>(value)) {
      converted.emplace_back(KeepArgName(name), std::string_view(std::get<std::string>(value)));
    } else {
      converted.emplace_back(KeepArgName(name), std::get<std::uint64_t>(value));
    }
  }
  return converted;
}

std::optional<OpId> FindOp(std::string_view op) {
  const Names& names = Interned();
  auto found = names.byName.find(op);
  if (found == names.byName.end()) return std::nullopt;
  return found->second;
}

}  // namespace

const ArgValue* Call::Find(std::string_view name) const {
  for (const auto& [argName, value] : args) {
    if (argName == name) return &value;
  }
  return nullptr;
}

std::string Call::Text(std::string_view name) const {
  const ArgValue* value = Find(name);
  if (value == nullptr || !std::holds_alternative<std::string>(*value)) return "";
  return std::get<std::string>(*value);
}

std::uint64_t Call::Number(std::string_view name) const {
  const ArgValue* value = Find(name);
  if (value == nullptr || !std::holds_alternative<std::uint64_t>(*value)) return 0;
  return std::get<std::uint64_t>(*value);
}

std::size_t CallList::size() const { return Total(); }

namespace detail {

struct CallRefAccess {
  // The call at index, whose record the log has at hand.
  static void Fill(CallRef& ref, std::size_t index, const CallRecord& record) {
    ref.index_ = index;
    ref.op_ = record.op;
    ref.injected_ = record.injected;
    ref.result_ = record.result;
    // A flat record's entries, read where they are, when they lie in one chunk.
    if (record.inPlace) {
      ref.args_ = &State().flat[static_cast<std::size_t>(record.firstArg)];
      ref.held_ = record.argCount;
      return;
    }
    ref.HoldDecoded();
  }

  [[gnu::always_inline]] static void Deliver(std::size_t index, const CallRecord& record) {
    CallRef ref;
    Fill(ref, index, record);
    State().listener(ref);
  }
};

}  // namespace detail

namespace {
void DeliverRecord(std::size_t index, const CallRecord& record) {
  detail::CallRefAccess::Deliver(index, record);
}
}  // namespace

CallRef::CallRef(std::size_t index) { detail::CallRefAccess::Fill(*this, index, Record(index)); }

// Out of the constructor's line: most calls are read in place.
[[gnu::noinline]] void CallRef::HoldDecoded() {
  const DecodedList& args = DecodedArgs(index_);
  held_ = std::min(args.size(), kHeld);
  allHeld_ = args.size() <= kHeld;
  for (std::size_t i = 0; i < held_; ++i) copies_[i] = args[i];
}

CallRef& CallRef::operator=(const CallRef& other) {
  index_ = other.index_;
  op_ = other.op_;
  injected_ = other.injected_;
  allHeld_ = other.allHeld_;
  result_ = other.result_;
  held_ = other.held_;
  if (other.args_ == other.copies_) {
    std::copy(other.copies_, other.copies_ + other.held_, copies_);
    args_ = copies_;
  } else {
    args_ = other.args_;
  }
  return *this;  // beyond_ is what the last FindBeyond of `other` found: nothing to keep
}

const CallRef::Arg* CallRef::FindBeyond(std::uint32_t name) const {
  const DecodedList& args = DecodedArgs(index_);
  for (std::size_t i = kHeld; i < args.size(); ++i) {
    if (args[i].name == name) {
      beyond_ = args[i];
      return &beyond_;
    }
  }
  return nullptr;
}

std::string_view CallRef::OpName() const { return Interned().operations[op_].name; }

bool CallRef::Has(std::string_view name) const {
  const std::optional<std::uint32_t> id = KnownArgName(name);
  return id && Find(*id) != nullptr;
}

std::uint64_t CallRef::Number(std::string_view name) const {
  const std::optional<std::uint32_t> id = KnownArgName(name);
  const Arg* arg = id ? Find(*id) : nullptr;
  return arg == nullptr || !arg->isNumber ? 0 : arg->number;
}

std::string CallRef::TextOf(const Arg* arg) {
  if (arg == nullptr || arg->isNumber) return "";
  if (arg->text != nullptr) return std::string(arg->text, arg->length);
  if (arg->wide != nullptr) return WideText(arg->wide, arg->length);
  return TextAt(arg->at);
}

std::string CallRef::Text(std::string_view name) const {
  const std::optional<std::uint32_t> id = KnownArgName(name);
  return TextOf(id ? Find(*id) : nullptr);
}

std::string CallRef::Text(const ArgName& name) const { return TextOf(Find(name)); }

ArgName::ArgName(std::string_view name) : id_(InternArgName(name)) {}

Call CallRef::Build() const { return BuildCall(index_); }

std::uint32_t OpCode(std::string_view op) { return detail::InternOp(op); }

CallRef LoggedCall(std::size_t index) {
  (void)Record(index);
  return CallRef(index);
}

void SetCallListener(std::function<void(const CallRef&)> listener) {
  State().listener = std::move(listener);
}

void KeepCalls(bool keep) {
  State().keep = keep;
  Deliver();
}

const std::vector<Call>& CallList::Vector() const {
  BuildAll();
  return State().built;
}

const CallList& Calls() {
  static const CallList list;
  return list;
}

std::vector<Call> TakeCalls() {
  BuildAll();
  CallLogState& state = State();
  std::vector<Call> taken = std::move(state.built);
  state.built.clear();       // what a move leaves is unspecified: empty, as before any was built
  state.keepBuilt = false;   // the calls to come are built when asked, as the rest
  return taken;
}

std::vector<Call> CallsOf(std::string_view op) {
  std::vector<Call> selected;
  const std::optional<OpId> id = FindOp(op);
  if (!id) return selected;
  const CallLogState& state = State();
  if (state.base != 0) BuildAll();  // which says why it cannot
  for (std::size_t i = 0; i < state.calls.size(); ++i) {
    if (state.calls[i].op == *id) WithCall(i, [&](const Call& call) { selected.push_back(call); });
  }
  return selected;
}

std::string Describe(const Call& call) {
  std::ostringstream out;
  out << call.op << '(';
  bool first = true;
  for (const auto& [name, value] : call.args) {
    if (!first) out << ',';
    first = false;
    out << name << '=';
    if (std::holds_alternative<std::string>(value)) {
      out << std::get<std::string>(value);
    } else {
      out << std::get<std::uint64_t>(value);
    }
  }
  out << ")=" << call.result;
  if (call.injected) out << '!';
  return out.str();
}

std::vector<std::string> Trace(const std::vector<std::string>& skip) {
  std::vector<bool> skipped(Interned().operations.size(), false);
  for (const std::string& op : skip) {
    if (const std::optional<OpId> id = FindOp(op)) skipped[*id] = true;
  }
  std::vector<std::string> lines;
  const CallLogState& state = State();
  if (state.base != 0) BuildAll();  // which says why it cannot
  for (std::size_t i = 0; i < state.calls.size(); ++i) {
    if (skipped[state.calls[i].op]) continue;
    WithCall(i, [&](const Call& call) { lines.push_back(Describe(call)); });
  }
  return lines;
}

std::size_t CallCount(std::string_view op) {
  const std::optional<OpId> id = FindOp(op);
  return id ? Interned().counts[*id] : 0;
}

void FailAt(std::string_view op, std::size_t k, std::uint64_t result) {
  const OpId id = detail::InternOp(op);
  Interned().operations[id].faults.push_back(Fault{k, result});
  detail::gCallCounts.anyFault = true;
}

bool FaultFired() { return State().fired; }

void SetCallHook(std::function<void(const Call&)> hook) { State().hook = std::move(hook); }

std::size_t BeginCall(std::string op, std::vector<std::pair<std::string, ArgValue>> args) {
  const std::vector<LogArg> converted = ToLogArgs(args);
  return detail::LogBegin(detail::InternOp(op), converted.data(), converted.size());
}

void AddArg(std::size_t call, std::string name, ArgValue value) {
  if (call >= Total()) throw std::out_of_range("AddArg: no such call");
  // The argument outlives its conversion: a text is read from it when it is logged.
  const std::vector<std::pair<std::string, ArgValue>> args = {{std::move(name), std::move(value)}};
  const std::vector<LogArg> converted = ToLogArgs(args);
  detail::LogArgument(call, converted.front());
}

void EndCall(std::size_t call, std::uint64_t result, bool injected) {
  if (call >= Total()) throw std::out_of_range("EndCall: no such call");
  detail::LogEnd(call, result, injected);
}

std::optional<std::uint64_t> TakeFault(std::string_view op) {
  std::uint64_t result = 0;
  if (!detail::TakeFault(detail::InternOp(op), result)) return std::nullopt;
  return result;
}

namespace detail {

OpId InternOp(std::string_view name) {
  Names& names = Interned();
  auto found = names.byName.find(name);
  if (found != names.byName.end()) return found->second;
  const auto id = static_cast<OpId>(names.operations.size());
  names.operations.push_back(Operation{std::string(name), {}});
  names.counts.push_back(0);
  gCallCounts.counts = names.counts.data();
  names.byName.emplace(std::string(name), id);
  return id;
}

namespace {

// The name ids of a call's arguments: looked up by their names' addresses, or as a call's shape
// has them.
struct NamesByAddress {
  const LogArg* args;
  std::uint32_t operator()(std::size_t i) const { return ArgNameId(args[i].name); }
};
struct NamesOfShape {
  const std::uint32_t* names;
  std::uint32_t operator()(std::size_t i) const { return names[i]; }
};

// A new call's record at the end of the log, made the newest: its arguments begin at firstArg.
[[gnu::always_inline]] inline void AddRecord(CallLogState& state, std::size_t index, OpId op,
                                             std::size_t firstArg, std::size_t count, bool flat,
                                             bool inPlace) {
  CallRecord& record = state.calls.Add();
  record.result = 0;
  record.firstArg = firstArg;
  record.op = op;
  record.argCount = static_cast<std::uint16_t>(count);
  record.injected = false;
  record.late = false;
  record.closed = false;
  record.flat = flat;
  record.inPlace = inPlace;
  state.tailCall = index;
  state.newestCall = index;
  state.newest = &record;
}

template <typename Names>
[[gnu::always_inline]] inline std::size_t Begin(OpId op, const LogArg* args, std::size_t count,
                                                Names names) {
  CallLogState& state = State();
  const std::size_t index = Total();
  if (count >= UINT16_MAX) Violation("a call with more arguments than the log counts");
  const bool flat = !state.keep && !state.keepBuilt;
  AddRecord(state, index, op, flat ? state.flat.size() : state.args.size(), count, flat, false);
  if (flat) {
    ForgetDecoded();
    for (std::size_t i = 0; i < count; ++i) AddFlat(args[i], names(i));
  } else {
    gDecoded.index = index;
    gDecoded.args.clear();
    Encoder(state.args, &gDecoded.args).Put(args, count, names);
  }
  if (state.keepBuilt) state.built.push_back(BuildCall(index));
  if (state.hook) {
    auto hook = state.hook;  // the hook may replace itself
    WithCall(index, hook);
  }
  return index;
}

}  // namespace

std::size_t LogBegin(OpId op, const LogArg* args, std::size_t count) {
  return Begin(op, args, count, NamesByAddress{args});
}

namespace {

// The flat entry of the `length` bytes of text just written at `room` (in the stream, or held in
// the entry).
inline bool InStreamText(DecodedArg& entry, const std::uint8_t* room, std::size_t length) {
  entry.isNumber = false;
  entry.text = reinterpret_cast<const char*>(room);
  entry.length = length;
  entry.wide = nullptr;
  return true;
}

// A short UTF-8 text's flat entry, copied into the stream: out of FillFlat's line, which every
// argument of most calls takes (and most texts are UTF-16). False, nothing kept, when it is long
// or does not fit in the stream's current chunk.
[[gnu::noinline]] bool FillFlatUtf8(DecodedArg& entry, const LogArg& arg) {
  const std::string_view text = arg.Utf8();
  if (text.size() > 64) return false;
  std::uint8_t* const room = State().args.Reserve(text.size());
  if (room == nullptr) return false;
  if (!text.empty()) std::memcpy(room, text.data(), text.size());
  State().args.Commit(text.size());
  return InStreamText(entry, room, text.size());
}

// A shaped argument's flat entry written into its place among those reserved for the call: a
// number, a short ASCII UTF-16 text narrowed into the stream, or (withUtf8) a short UTF-8 one
// copied there. False, nothing kept, for any other text, which the caller hands to AddFlat.
// Without UTF-8 for an argument given late: its caller then calls nothing in line, and spares
// the saved registers of a frame (arguments given late are numbers and UTF-16 names).
template <bool withUtf8>
[[gnu::always_inline]] inline bool FillFlat(DecodedArg& entry, const LogArg& arg,
                                            std::uint32_t name) {
  entry.name = name;
  if (arg.kind == LogArg::Kind::kNumber) {
    entry.isNumber = true;
    entry.number = arg.number;
    return true;
  }
  if (arg.kind != LogArg::Kind::kUtf16) return withUtf8 && FillFlatUtf8(entry, arg);
  const std::u16string_view text = arg.Utf16();
  if (text.size() <= DecodedArg::kHeldBytes) {
    // Kept in the entry: no room taken in the stream.
    auto* const held = reinterpret_cast<std::uint8_t*>(entry.held);
    return NarrowAscii(text, held) && InStreamText(entry, held, text.size());
  }
  if (text.size() > 64) return false;
  std::uint8_t* const room = State().args.Reserve(text.size());
  if (room == nullptr || !NarrowAscii(text, room)) return false;
  State().args.Commit(text.size());
  return InStreamText(entry, room, text.size());
}

void AddFlatFrom(const LogArg* args, const std::uint32_t* names, std::size_t from, std::size_t count);

// The first of count arguments FillFlat takes into their entries, one after another until one
// it does not take: how many it took. As many copies of the loop as there are shapes of calls,
// each with its count known (most shapes have a few arguments): no count kept and looked at.
template <std::size_t... I>
[[gnu::always_inline]] inline std::size_t FillFlatEntries(DecodedArg* entries, const LogArg* args,
                                                          const std::uint32_t* names,
                                                          std::index_sequence<I...>) {
  std::size_t filled = 0;
  (void)((FillFlat<true>(entries[I], args[I], names[I]) && (++filled, true)) && ...);
  return filled;
}

// Begin for a shaped call into a log that keeps no calls, with no hook and room for its entries
// in the current chunk (most calls of a long run): the entries are written in place, one after
// another, and counted once.
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t BeginFlat(OpId op, const LogArg* args,
                                                    const std::uint32_t* names,
                                                    DecodedArg* entries) {
  CallLogState& state = State();
  const std::size_t index = Total();
  const std::size_t first = state.flat.size();
  AddRecord(state, index, op, first, N, true, N != 0);  // the N entries reserved in one chunk
  ForgetDecoded();
  const std::size_t filled = FillFlatEntries(entries, args, names, std::make_index_sequence<N>());
  state.flat.Commit(filled);
  if (filled < N) AddFlatFrom(args, names, filled, N);
  return index;
}

// The rest of a shaped call's arguments from the first one FillFlat did not take.
[[gnu::noinline]] void AddFlatFrom(const LogArg* args, const std::uint32_t* names,
                                   std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < count; ++i) AddFlat(args[i], names[i]);
}

// Any other shaped call: out of LogBegin's line, whose frame every logged call pays for.
[[gnu::noinline]] std::size_t BeginShaped(OpId op, const LogArg* args,
                                          const std::uint32_t* names, std::size_t count) {
  return Begin(op, args, count, NamesOfShape{names});
}

}  // namespace

template <std::size_t N>
std::size_t LogBegin(OpId op, const LogArg (&args)[N], const std::uint32_t (&names)[N]) {
  static_assert(N < UINT16_MAX);
  CallLogState& state = State();
  if (!state.keep && !state.keepBuilt && !state.hook) {
    if (DecodedArg* entries = state.flat.Reserve(N)) return BeginFlat<N>(op, args, names, entries);
  }
  return BeginShaped(op, args, names, N);
}

// The shapes of calls there are (CallShape): a shape with more arguments fails to link until it
// is named here.
template std::size_t LogBegin<1>(OpId, const LogArg (&)[1], const std::uint32_t (&)[1]);
template std::size_t LogBegin<2>(OpId, const LogArg (&)[2], const std::uint32_t (&)[2]);
template std::size_t LogBegin<3>(OpId, const LogArg (&)[3], const std::uint32_t (&)[3]);
template std::size_t LogBegin<4>(OpId, const LogArg (&)[4], const std::uint32_t (&)[4]);
template std::size_t LogBegin<5>(OpId, const LogArg (&)[5], const std::uint32_t (&)[5]);
template std::size_t LogBegin<6>(OpId, const LogArg (&)[6], const std::uint32_t (&)[6]);
template std::size_t LogBegin<7>(OpId, const LogArg (&)[7], const std::uint32_t (&)[7]);
template std::size_t LogBegin<8>(OpId, const LogArg (&)[8], const std::uint32_t (&)[8]);

ArgId InternArgId(std::string_view name) { return ArgId{InternArgName(name)}; }

namespace {

// The rest of LogArgument, out of its line: an argument put in the stream, one given after a
// later call began, a call kept built.
[[gnu::noinline]] std::size_t EncodeArgument(std::size_t call, const LogArg& arg,
                                             std::uint32_t name) {
  CallLogState& state = State();
  const std::size_t at = state.args.size();
  Encoder(state.args, gDecoded.index == call ? &gDecoded.args : nullptr).Put(arg, name);
  return at;
}

[[gnu::noinline]] void LateArgument(std::size_t call, CallRecord& record, std::size_t at) {
  CallLogState& state = State();
  record.late = true;
  state.late.emplace(call, at);
  state.tailCall = kNoCall;
}

[[gnu::noinline]] void BuiltArgument(std::size_t call, const CallRecord& record, std::size_t at) {
  CallLogState& state = State();
  state.built[call].args.push_back(record.flat ? BuildFlatArg(state.flat[at]) : BuildArg(at));
}

}  // namespace

void LogArgument(std::size_t call, const LogArg& arg) { LogArgument(call, arg, ArgId{ArgNameId(arg.name)}); }

namespace {

void LogArgumentElsewhere(std::size_t call, const LogArg& arg, ArgId name);

}  // namespace

void LogArgument(std::size_t call, const LogArg& arg, ArgId name) {
  CallLogState& state = State();
  // Most arguments given late are the newest call's, nothing put behind its entries yet, in a log
  // that keeps no calls: its entry is written at the end, in line.
  if (call == state.newestCall && call == state.tailCall && state.newest->flat &&
      state.built.empty() && state.newest->argCount < UINT16_MAX) {
    // An entry that begins a chunk lies apart from those before it.
    const bool apart = state.flat.size() % decltype(state.flat)::kPerChunk == 0;
    if (DecodedArg* entry = state.flat.Reserve(1)) {
      if (FillFlat<false>(*entry, arg, name.id)) {
        state.flat.Commit(1);
        if (apart) state.newest->inPlace = false;
        ++state.newest->argCount;
        if (gDecoded.index == call) ForgetDecoded();
        return;
      }
    }
  }
  LogArgumentElsewhere(call, arg, name);
}

namespace {

// Any other argument given late: out of LogArgument's line.
[[gnu::noinline]] void LogArgumentElsewhere(std::size_t call, const LogArg& arg, ArgId name) {
  CallLogState& state = State();
  CallRecord& record = MutableRecord(call);
  record.inPlace = false;  // what comes here may lie apart from the call's other entries
  std::size_t at = 0;
  if (record.flat) {
    if (gDecoded.index == call) ForgetDecoded();
    at = AddFlat(arg, name.id);
  } else {
    at = EncodeArgument(call, arg, name.id);
  }
  // Contiguous while nothing has been put behind this call's arguments.
  if (call == state.tailCall && record.argCount < UINT16_MAX) {
    ++record.argCount;
  } else {
    LateArgument(call, record, at);
  }
  if (call < state.built.size()) BuiltArgument(call, record, at);
}

}  // namespace

void LogEnd(std::size_t call, std::uint64_t result, bool injected) {
  CallLogState& state = State();
  CallRecord& record = MutableRecord(call);
  record.result = result;
  record.injected = injected;
  if (!state.built.empty() && call < state.built.size()) {  // a size counted without a division
    state.built[call].result = result;
    state.built[call].injected = injected;
  }
  // Closed here rather than through LogClose: the record is at hand.
  if (record.closed) return;
  record.closed = true;
  if (call != state.delivered) return;
  if (call != state.newestCall || state.delivering) {
    Deliver(&record);
    return;
  }
  // Most calls end as the newest, the only one the listener has not seen: handed over here,
  // without the loop over the calls behind it and the calls into it.
  if (state.listener) {
    state.delivering = true;
    CallRefAccess::Deliver(call, record);
    state.delivering = false;
  }
  ++state.delivered;
  if (state.delivered < Total()) {
    Deliver();  // the calls its listener made
    return;
  }
  ForgetDelivered();
}

void LogClose(std::size_t call) {
  CallLogState& state = State();
  if (call < state.base) return;  // delivered and forgotten: it was closed
  CallRecord& record = MutableRecord(call);
  if (record.closed) return;
  record.closed = true;
  if (call == state.delivered) Deliver(&record);
}

CallCounts gCallCounts{nullptr, false};

bool FaultAt(OpId op, std::size_t number, std::uint64_t& result) {
  for (const Fault& fault : Interned().operations[op].faults) {
    if (fault.at == number) {
      State().fired = true;
      result = fault.result;
      return true;
    }
  }
  return false;
}

// Keeps the arenas' capacity: the next run logs about as much as this one did.
void ResetCallLog() {
  CallLogState& state = State();
  state.calls.clear();
  state.args.clear();
  state.flat.clear();
  state.longTexts.clear();
  state.late.clear();
  ForgetDecoded();
  state.base = 0;
  state.stored = 0;
  state.newestCall = kNoCall;
  state.delivered = 0;
  state.keep = true;
  state.listener = nullptr;
  state.tailCall = kNoCall;
  std::vector<Call>().swap(state.built);
  state.keepBuilt = false;
  state.fired = false;
  gCallCounts.anyFault = false;
  state.hook = nullptr;
  for (Operation& operation : Interned().operations) operation.faults.clear();
  std::fill(Interned().counts.begin(), Interned().counts.end(), 0);
}

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::u16string Fold(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

}  // namespace detail

void Reset() {
  detail::ResetRegistry();
  ResetAllButRegistry();
}

void ResetAllButRegistry() {
  detail::ResetCallLog();
  detail::ResetHeap();
  detail::ResetModules();
  detail::ResetAddresses();  // the numbers shown for the modules' entries go with them
  detail::ResetDevices();
  detail::ResetCardServices();
  detail::ResetMisc();
}

}  // namespace hostos
