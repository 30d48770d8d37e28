// The call log and fault injection: every operation the driver calls is recorded here with its
// arguments and result, and any of them can be told to fail at its k-th call.
//
//   operations      interned names with their call counts and faults (names outlive Reset)
//   records         one fixed-size record per call, its arguments in an array of small records
//                   and their texts in two arenas, UTF-16 ones as the driver passed them
//   Call values     built from the records on demand; once asked for, kept up to date
//   control         Calls, CallsOf, Trace, CallCount, FailAt, the hook, the public recorders
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {

using detail::LogArg;
using detail::OpId;

struct Fault {
  std::size_t at = 0;
  std::uint64_t result = 0;
};

struct Operation {
  std::string name;
  std::size_t count = 0;      // calls since Reset, injected ones included
  std::vector<Fault> faults;  // since Reset, in the order set
};

// Interned names survive Reset, so that the ids call sites keep in statics stay valid.
struct Names {
  std::vector<Operation> operations;                // by OpId
  std::map<std::string, OpId, std::less<>> byName;  // name -> OpId
  std::unordered_set<std::string> argNames;         // names given at run time, kept alive
};

Names& Interned() {
  static Names names;
  return names;
}

struct ArgRecord {
  const char* name;
  std::uint64_t value;   // the number, or the text's offset in its arena
  std::uint32_t length;  // the text's length in units
  LogArg::Kind kind;
};

struct CallRecord {
  std::uint64_t result = 0;
  OpId op = 0;
  std::uint32_t firstArg = 0;  // its arguments given while it was the newest call: contiguous
  std::uint32_t argCount = 0;
  bool injected = false;
  bool late = false;  // has arguments given after a later call began, kept in CallLogState::late
};

struct CallLogState {
  std::vector<CallRecord> calls;
  std::vector<ArgRecord> args;
  std::multimap<std::size_t, ArgRecord> late;  // call -> arguments, in the order given
  std::u16string utf16;                        // arena of UTF-16 texts
  std::string utf8;                            // arena of UTF-8 texts
  std::vector<Call> built;                     // Call values of calls[0, built.size())
  bool keepBuilt = false;                      // built covers every call, and must go on doing so
  bool fired = false;
  bool anyFault = false;
  std::function<void(const Call&)> hook;
};

CallLogState& State() {
  static CallLogState state;
  return state;
}

ArgRecord Record(const LogArg& arg) {
  CallLogState& state = State();
  switch (arg.kind) {
    case LogArg::Kind::kNumber:
      return ArgRecord{arg.name, arg.number, 0, arg.kind};
    case LogArg::Kind::kUtf8: {
      const std::size_t offset = state.utf8.size();
      state.utf8.append(arg.utf8);
      return ArgRecord{arg.name, offset, static_cast<std::uint32_t>(arg.utf8.size()), arg.kind};
    }
    case LogArg::Kind::kUtf16:
      break;
  }
  const std::size_t offset = state.utf16.size();
  state.utf16.append(arg.utf16);
  return ArgRecord{arg.name, offset, static_cast<std::uint32_t>(arg.utf16.size()), arg.kind};
}

std::pair<std::string, ArgValue> BuildArg(const ArgRecord& arg) {
  const CallLogState& state = State();
  switch (arg.kind) {
    case LogArg::Kind::kNumber:
      return {arg.name, arg.value};
    case LogArg::Kind::kUtf8:
      return {arg.name, state.utf8.substr(static_cast<std::size_t>(arg.value), arg.length)};
    case LogArg::Kind::kUtf16:
      break;
  }
  return {arg.name, ToUtf8(std::u16string_view(state.utf16).substr(static_cast<std::size_t>(arg.value), arg.length))};
}

Call BuildCall(std::size_t index) {
  const CallLogState& state = State();
  const CallRecord& record = state.calls[index];
  Call call{Interned().operations[record.op].name, {}, record.result, record.injected};
  call.args.reserve(record.argCount);
  for (std::uint32_t i = 0; i < record.argCount; ++i) {
    call.args.push_back(BuildArg(state.args[record.firstArg + i]));
  }
  if (record.late) {
    auto [begin, end] = state.late.equal_range(index);
    for (auto it = begin; it != end; ++it) call.args.push_back(BuildArg(it->second));
  }
  return call;
}

void BuildAll() {
  CallLogState& state = State();
  state.built.reserve(state.calls.size());
  while (state.built.size() < state.calls.size()) state.built.push_back(BuildCall(state.built.size()));
  state.keepBuilt = true;
}

// The call at index, built afresh unless the log keeps it built.
template <typename Visit>
void WithCall(std::size_t index, Visit visit) {
  const CallLogState& state = State();
  if (index < state.built.size()) {
    visit(state.built[index]);
  } else {
    visit(BuildCall(index));
  }
}

const char* KeepArgName(std::string name) {
  return Interned().argNames.insert(std::move(name)).first->c_str();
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

std::size_t CallList::size() const { return State().calls.size(); }

const std::vector<Call>& CallList::Vector() const {
  BuildAll();
  return State().built;
}

const CallList& Calls() {
  static const CallList list;
  return list;
}

std::vector<Call> CallsOf(std::string_view op) {
  std::vector<Call> selected;
  const std::optional<OpId> id = FindOp(op);
  if (!id) return selected;
  const CallLogState& state = State();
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
  for (std::size_t i = 0; i < state.calls.size(); ++i) {
    if (skipped[state.calls[i].op]) continue;
    WithCall(i, [&](const Call& call) { lines.push_back(Describe(call)); });
  }
  return lines;
}

std::size_t CallCount(std::string_view op) {
  const std::optional<OpId> id = FindOp(op);
  return id ? Interned().operations[*id].count : 0;
}

void FailAt(std::string_view op, std::size_t k, std::uint64_t result) {
  const OpId id = detail::InternOp(op);
  Interned().operations[id].faults.push_back(Fault{k, result});
  State().anyFault = true;
}

bool FaultFired() { return State().fired; }

void SetCallHook(std::function<void(const Call&)> hook) { State().hook = std::move(hook); }

std::size_t BeginCall(std::string op, std::vector<std::pair<std::string, ArgValue>> args) {
  const std::vector<LogArg> converted = ToLogArgs(args);
  return detail::LogBegin(detail::InternOp(op), converted.data(), converted.size());
}

void AddArg(std::size_t call, std::string name, ArgValue value) {
  if (call >= State().calls.size()) throw std::out_of_range("AddArg: no such call");
  const std::vector<LogArg> converted = ToLogArgs({{std::move(name), std::move(value)}});
  detail::LogArgument(call, converted.front());
}

void EndCall(std::size_t call, std::uint64_t result, bool injected) {
  if (call >= State().calls.size()) throw std::out_of_range("EndCall: no such call");
  detail::LogEnd(call, result, injected);
}

std::optional<std::uint64_t> TakeFault(std::string_view op) {
  return detail::TakeFault(detail::InternOp(op));
}

namespace detail {

OpId InternOp(std::string_view name) {
  Names& names = Interned();
  auto found = names.byName.find(name);
  if (found != names.byName.end()) return found->second;
  const auto id = static_cast<OpId>(names.operations.size());
  names.operations.push_back(Operation{std::string(name), 0, {}});
  names.byName.emplace(std::string(name), id);
  return id;
}

std::size_t LogBegin(OpId op, const LogArg* args, std::size_t count) {
  CallLogState& state = State();
  const std::size_t index = state.calls.size();
  state.calls.push_back(CallRecord{0, op, static_cast<std::uint32_t>(state.args.size()),
                                   static_cast<std::uint32_t>(count), false, false});
  for (std::size_t i = 0; i < count; ++i) state.args.push_back(Record(args[i]));
  if (state.keepBuilt) state.built.push_back(BuildCall(index));
  if (state.hook) {
    auto hook = state.hook;  // the hook may replace itself
    WithCall(index, hook);
  }
  return index;
}

void LogArgument(std::size_t call, const LogArg& arg) {
  CallLogState& state = State();
  CallRecord& record = state.calls[call];
  const ArgRecord stored = Record(arg);
  // Contiguous while no later call has put arguments behind this call's.
  if (!record.late && record.firstArg + record.argCount == state.args.size()) {
    state.args.push_back(stored);
    ++record.argCount;
  } else {
    record.late = true;
    state.late.emplace(call, stored);
  }
  if (call < state.built.size()) state.built[call].args.push_back(BuildArg(stored));
}

void LogEnd(std::size_t call, std::uint64_t result, bool injected) {
  CallLogState& state = State();
  CallRecord& record = state.calls[call];
  record.result = result;
  record.injected = injected;
  if (call < state.built.size()) {
    state.built[call].result = result;
    state.built[call].injected = injected;
  }
}

std::optional<std::uint64_t> TakeFault(OpId op) {
  Operation& operation = Interned().operations[op];
  const std::size_t number = ++operation.count;
  if (!State().anyFault) return std::nullopt;
  for (const Fault& fault : operation.faults) {
    if (fault.at == number) {
      State().fired = true;
      return fault.result;
    }
  }
  return std::nullopt;
}

// Keeps the arenas' capacity: the next run logs about as much as this one did.
void ResetCallLog() {
  CallLogState& state = State();
  state.calls.clear();
  state.args.clear();
  state.late.clear();
  state.utf16.clear();
  state.utf8.clear();
  std::vector<Call>().swap(state.built);
  state.keepBuilt = false;
  state.fired = false;
  state.anyFault = false;
  state.hook = nullptr;
  for (Operation& operation : Interned().operations) {
    operation.count = 0;
    operation.faults.clear();
  }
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
  detail::ResetCallLog();
  detail::ResetRegistry();
  detail::ResetHeap();
  detail::ResetModules();
  detail::ResetDevices();
  detail::ResetCardServices();
  detail::ResetMisc();
}

}  // namespace hostos
