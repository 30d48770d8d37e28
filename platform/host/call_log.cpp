// The call log and fault injection: every operation the driver calls is recorded here with its
// arguments and result, and any of them can be told to fail at its k-th call.
#include <map>
#include <sstream>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {

struct Fault {
  std::size_t at = 0;
  std::uint64_t result = 0;
};

struct CallLogState {
  std::vector<Call> calls;
  std::map<std::string, std::size_t, std::less<>> counts;
  std::multimap<std::string, Fault, std::less<>> faults;
  bool fired = false;
  std::function<void(const Call&)> hook;
};

CallLogState& State() {
  static CallLogState state;
  return state;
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

const std::vector<Call>& Calls() { return State().calls; }

std::vector<Call> CallsOf(std::string_view op) {
  std::vector<Call> selected;
  for (const Call& call : State().calls) {
    if (call.op == op) selected.push_back(call);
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
  std::vector<std::string> lines;
  for (const Call& call : State().calls) {
    bool skipped = false;
    for (const std::string& op : skip) skipped = skipped || call.op == op;
    if (!skipped) lines.push_back(Describe(call));
  }
  return lines;
}

std::size_t CallCount(std::string_view op) {
  auto found = State().counts.find(op);
  return found == State().counts.end() ? 0 : found->second;
}

void FailAt(std::string_view op, std::size_t k, std::uint64_t result) {
  State().faults.emplace(std::string(op), Fault{k, result});
}

bool FaultFired() { return State().fired; }

void SetCallHook(std::function<void(const Call&)> hook) { State().hook = std::move(hook); }

std::size_t BeginCall(std::string op, std::vector<std::pair<std::string, ArgValue>> args) {
  State().calls.push_back(Call{std::move(op), std::move(args), 0, false});
  const std::size_t index = State().calls.size() - 1;
  if (State().hook) {
    auto hook = State().hook;  // the hook may replace itself
    hook(State().calls[index]);
  }
  return index;
}

void AddArg(std::size_t call, std::string name, ArgValue value) {
  State().calls.at(call).args.emplace_back(std::move(name), std::move(value));
}

void EndCall(std::size_t call, std::uint64_t result, bool injected) {
  Call& entry = State().calls.at(call);
  entry.result = result;
  entry.injected = injected;
}

std::optional<std::uint64_t> TakeFault(std::string_view op) {
  CallLogState& state = State();
  auto counted = state.counts.find(op);
  if (counted == state.counts.end()) counted = state.counts.emplace(std::string(op), 0).first;
  const std::size_t number = ++counted->second;
  auto [begin, end] = state.faults.equal_range(op);
  for (auto it = begin; it != end; ++it) {
    if (it->second.at == number) {
      state.fired = true;
      return it->second.result;
    }
  }
  return std::nullopt;
}

namespace detail {

void ResetCallLog() { State() = CallLogState{}; }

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
