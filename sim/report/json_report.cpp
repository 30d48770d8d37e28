// Map: Events (one per call that matters to a reader, plus "attach"), Calls (the whole log),
// then the findings, then JsonReport putting it together in the agreed order.
#include "sim/report/json_report.h"

#include <map>

#include "sim/findings/call_fields.h"
#include "sim/findings/loader_view.h"
#include "sim/report/json_errors.h"
#include "sim/report/json_values.h"
#include "sim/text/value_digests.h"
#include "sim/text/value_text.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

// The objects a large report has many of are filled member by member: a braced list builds
// every pair as a two-element array and copies it, which costs as much as the rest of the
// report. Room is made for the members first: an object's members are pairs with a constant
// name, which its list copies, values and all, each time it grows.
Json ObjectWithRoom(std::size_t members) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(members);
  return out;
}

Json ArrayWithRoom(std::size_t elements) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(elements);
  return out;
}

// The long values the report's parameters carry, each given once, by its SHA-256: the bytes a
// value handed to many children or named many times repeats are in the report once.
class LongValues {
 public:
  // The value's digest, with its bytes added to the table the first time.
  const std::string& Add(const SharedBytes& data) {
    const std::string& digest = digests_.Of(data);
    if (!table_.contains(digest)) {
      Json entry = ObjectWithRoom(2);
      entry["size"] = data.size();
      entry["data"] = Hex(*data);
      table_[digest] = std::move(entry);
    }
    return digest;
  }
  Json Take() { return std::move(table_); }

 private:
  ValueDigests digests_;
  Json table_ = Json::object();
};

// name, type and size as agreed; then a short value's data and the data decoded by its type, or
// a long value's digest, under which "values" holds its data.
template <typename ParamT>  // ParamCopy or Param
Json ParamsJson(const std::vector<ParamT>& params, LongValues& longValues) {
  Json out = ArrayWithRoom(params.size());
  for (const ParamT& param : params) {
    Json entry = ObjectWithRoom(6);
    entry["name"] = param.name;
    entry["type"] = param.type;
    entry["type_name"] = TypeName(param.type);
    entry["size"] = param.size;
    if (IsLongValue(param.data)) {
      entry["sha256"] = longValues.Add(param.data);
    } else {
      entry["data"] = Hex(*param.data);
      entry["value"] = DecodedJson(param.type, param.data);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Json ArgJson(const std::string& name, const ArgValue& value) {
  if (std::holds_alternative<std::string>(value)) return std::get<std::string>(value);
  const std::uint64_t number = std::get<std::uint64_t>(value);
  if (IsLocalMachineRoot(name, number)) return "HKEY_LOCAL_MACHINE";
  return IsHandleArgument(name) ? HexJson(number) : Json(number);
}

Json CardServicesEvent(const Call& call) {
  Json event = {{"kind", "card_services"}, {"fn", call.op}};
  if (call.op == "CardRegisterClient") {
    event["result"] = HexJson(call.result);
  } else if (call.op == "CardAccessConfigurationRegister") {
    event["socket"] = call.Text("socket");
    event["direction"] = call.Number("direction");
    event["offset"] = call.Number("offset");
    event["value"] = call.Number("value");
    event["ok"] = call.Number("ok") != 0;
  }
  return event;
}

// What the device manager did inside a start, none of it a call of the driver's.
void DeviceManagerWork(const StartRecord& start, Json& event, LongValues& longValues) {
  event["dll"] = start.dll.empty() ? Json(nullptr) : Json(start.dll);
  event["flags"] = start.flags;
  if (!start.via.empty()) event["via"] = start.via;
  if (!start.initEntry.empty()) event["init_entry"] = start.initEntry;
  if (!start.deviceName.empty()) event["device_name"] = start.deviceName;
  if (!start.activeKey.empty()) {
    event["active_key"] = start.activeKey;
    event["active_values"] = ParamsJson(start.activeValues, longValues);
  }
  if (start.initResult) event["init_result"] = HexJson(*start.initResult);
  if (const std::optional<Why> why = StartReason(start)) {
    event["reason"] = ReasonCodeName(why->code);
    event["text"] = why->text;
  }
}

// The event a call makes, or null when it is not one a reader follows.
Json EventOf(std::size_t index, const Call& call,
             const std::map<std::size_t, const StartRecord*>& starts,
             std::map<std::uint64_t, std::string>& moduleNames, LongValues& longValues) {
  if (call.op == "WaitMs") return {{"kind", "wait"}, {"ms", call.Number("ms")}};
  if (call.op == "DebugPrint") return {{"kind", "debug"}, {"text", call.Text("text")}};
  if (call.op == "TracePrint") {
    Json event = {{"kind", "trace"}, {"text", call.Text("text")}};
    if (call.Find("value") != nullptr) event["value"] = call.Number("value");
    return event;
  }
  if (call.op == "LoadModule" || call.op == "LoadDriverModule") {
    if (call.result != 0) moduleNames[call.result] = call.Text("name");
    return {{"kind", "load_module"},
            {"name", call.Text("name")},
            {"via", call.op},
            {"ok", call.result != 0}};
  }
  if (call.op == "FreeModule") {
    std::string name = call.Text("name");
    if (name.empty()) {
      const auto found = moduleNames.find(call.Number("module"));
      if (found != moduleNames.end()) name = found->second;
    }
    return {{"kind", "free_module"}, {"name", name}};
  }
  if (IsCardServicesCall(call.op)) return CardServicesEvent(call);
  if (call.op == "StartDevice" || call.op == "StartDeviceWithParams") {
    Json event = Json::object();
    event["kind"] = "start_device";
    event["key"] = call.Text("key");
    event["params"] = nullptr;
    const auto found = starts.find(index);
    if (found != starts.end() && found->second->params)
      event["params"] = ParamsJson(*found->second->params, longValues);
    event["handle"] = HexJson(call.result);
    if (found != starts.end()) DeviceManagerWork(*found->second, event, longValues);
    return event;
  }
  if (call.op == "DeviceInit") {
    return {{"kind", "device_init"},
            {"module", call.Text("module")},
            {"entry", call.Text("entry")},
            {"key", call.Text("key")},
            {"result", HexJson(call.result)}};
  }
  if (call.op == "DeviceDeinit") {
    return {{"kind", "device_deinit"},
            {"module", call.Text("module")},
            {"entry", call.Text("entry")},
            {"context", HexJson(call.Number("context"))}};
  }
  if (call.op == "Entry") {
    return {{"kind", "entry"},
            {"module", call.Text("module")},
            {"entry", call.Text("entry")},
            {"key", call.Text("key")}};
  }
  if (call.op == "StopDevice") {
    Json event = Json::object();
    event["kind"] = "stop_device";
    event["handle"] = HexJson(call.Number("handle"));
    return event;
  }
  return nullptr;
}

Json CallsJson(const std::vector<Call>& log) {
  Json out = ArrayWithRoom(log.size());
  for (const Call& call : log) {
    Json entry = {{"op", call.op},
                  {"result", ReturnsHandle(call.op) ? HexJson(call.result) : Json(call.result)}};
    if (call.injected) entry["injected"] = true;
    for (const auto& [name, value] : call.args) entry[name] = ArgJson(name, value);
    out.push_back(std::move(entry));
  }
  return out;
}

Json OrderJson(const std::optional<std::uint64_t>& order) {
  return order ? Json(*order) : Json(nullptr);
}

Json OriginJson(const Origin& origin) {
  Json out = ObjectWithRoom(4);
  out["file"] = origin.file;
  out["line"] = origin.line;
  out["column"] = origin.column;
  if (!origin.includedFrom.empty()) out["included_from"] = origin.includedFrom;
  return out;
}

Json ChildrenJson(const LoaderView& loader, LongValues& longValues) {
  Json out = ArrayWithRoom(loader.children.size());
  for (const Child& child : loader.children) {
    Json entry = ObjectWithRoom(15);
    entry["pass"] = child.pass;
    entry["order"] = OrderJson(child.order);
    entry["name"] = child.name;
    entry["key"] = child.key;
    entry["kind"] = child.library ? "library" : "device";
    if (child.library) {
      entry["module"] = child.module;
      entry["entry"] = child.entry;
      entry["via"] = child.via;
      entry["released"] = child.released;
    } else {
      entry["handle"] = HexJson(child.handle);
      entry["params"] = child.params ? ParamsJson(*child.params, longValues) : Json(nullptr);
      entry["module"] = child.module;
      entry["via"] = child.via;
      entry["entry"] = child.entry;
      entry["init_result"] = HexJson(child.initResult);
      entry["active_key"] = child.activeKey;
      entry["active_values"] = ParamsJson(child.activeValues, longValues);
      entry["device_name"] = child.deviceName.empty() ? Json(nullptr) : Json(child.deviceName);
    }
    if (child.origin) entry["origin"] = OriginJson(*child.origin);
    out.push_back(std::move(entry));
  }
  return out;
}

Json NotStartedJson(const LoaderView& loader) {
  Json out = ArrayWithRoom(loader.notStarted.size());
  for (const NotStarted& skipped : loader.notStarted) {
    Json entry = ObjectWithRoom(10);
    entry["name"] = skipped.name;
    entry["key"] = skipped.key;
    entry["reason"] = ReasonCodeName(skipped.code);
    entry["text"] = skipped.reason;
    entry["cause"] = CauseName(skipped.cause);
    entry["dll"] = skipped.dll.empty() ? Json(nullptr) : Json(skipped.dll);
    entry["order"] = OrderJson(skipped.order);
    entry["pass"] = skipped.pass == 0 ? Json(nullptr) : Json(skipped.pass);
    if (skipped.origin) entry["origin"] = OriginJson(*skipped.origin);
    out.push_back(std::move(entry));
  }
  return out;
}

// insert: the card's driver, with the fields a child has when it started or did not.
Json ParentJson(const ParentView& parent, LongValues& longValues) {
  if (!parent.tried) return nullptr;
  Json out = ObjectWithRoom(16);
  out["name"] = parent.name;
  out["key"] = parent.key;
  out["started"] = parent.started;
  out["module"] = parent.module.empty() ? Json(nullptr) : Json(parent.module);
  if (parent.initCalled) {
    out["handle"] = HexJson(parent.handle);
    out["via"] = parent.via;
    out["entry"] = parent.entry;
    out["init_result"] = HexJson(parent.initResult);
    out["active_key"] = parent.activeKey;
    out["active_values"] = ParamsJson(parent.activeValues, longValues);
    out["device_name"] = parent.deviceName.empty() ? Json(nullptr) : Json(parent.deviceName);
  }
  if (!parent.started) {
    out["reason"] = ReasonCodeName(parent.code);
    out["text"] = parent.reason;
    out["cause"] = CauseName(parent.cause);
  } else {
    out["deinit"] = parent.deinit.empty() ? Json(nullptr) : Json(parent.deinit);
  }
  if (parent.origin) out["origin"] = OriginJson(*parent.origin);
  return out;
}

// Each as the error document shows a diagnostic: place, include chain, hints and notes.
Json WarningsJson(const std::vector<Diagnostic>& warnings) {
  Json out = ArrayWithRoom(warnings.size());
  for (const Diagnostic& w : warnings) out.push_back(DiagnosticJson(w));
  return out;
}

Json ProbeJson(const ProbeView& probe) {
  if (!probe.ran) return nullptr;
  Json registers = Json::array();
  for (const RegisterRead& read : probe.registers) {
    registers.push_back(
        {{"label", read.label}, {"offset", read.offset}, {"value", read.value}, {"ok", read.ok}});
  }
  Json out = {
      {"socket", probe.socket.empty() ? Json(nullptr) : Json(probe.socket)},
      {"card_services_bound", probe.loaded && probe.missingExports.empty() && probe.lookups != 0},
      {"missing_exports", probe.missingExports},
      {"client", HexJson(probe.client)},
      {"registers", registers}};
  if (!probe.socketProblem.empty()) out["socket_problem"] = probe.socketProblem;
  if (probe.refusedWith) out["refused_with"] = *probe.refusedWith;
  return out;
}

Json Events(const RunRecord& run, const Findings& findings, LongValues& longValues) {
  std::map<std::size_t, const StartRecord*> starts;
  if (findings.starts) {
    for (const StartRecord& start : *findings.starts) starts[start.call] = &start;
  }
  std::map<std::uint64_t, std::string> moduleNames;
  Json events = Json::array();
  bool attached = false;
  for (const KeptCall& kept : findings.calls) {
    if (run.attachAt && !attached && *run.attachAt <= kept.index) {
      events.push_back({{"kind", "attach"}});
      attached = true;
    }
    Json event = EventOf(kept.index, kept.call, starts, moduleNames, longValues);
    if (!event.is_null()) events.push_back(std::move(event));
  }
  if (run.attachAt && !attached) events.push_back({{"kind", "attach"}});
  return events;
}

}  // namespace

Json JsonReport(const RunRecord& run, const Findings& findings, bool withCalls) {
  Json report = ObjectWithRoom(32);  // more than it has
  report["format"] = kJsonFormat;
  report["mode"] = ModeName(run.mode);
  report["key"] = run.key;
  if (run.result) {
    Json slots = ArrayWithRoom(run.result->slots.size());
    for (std::uint64_t slot : run.result->slots) slots.push_back(HexJson(slot));
    Json result = ObjectWithRoom(2);
    result["count"] = run.result->count;
    result["slots"] = std::move(slots);
    report["result"] = std::move(result);
  } else {
    report["result"] = nullptr;
  }
  report["deinit"] = run.deinitResult ? Json{{"result", *run.deinitResult}} : Json(nullptr);
  LongValues longValues;
  report["events"] = Events(run, findings, longValues);
  if (withCalls) report["calls"] = CallsJson(findings.log);
  report["heap"] = {{"live_blocks", findings.liveBlocks},
                    {"live_bytes", findings.liveBytes},
                    {"allocations", findings.allocations},
                    {"failed_allocations", findings.failedAllocations}};
  report["open_keys"] = findings.openKeys;
  report["virtual_ms"] = findings.virtualMs;
  // Not part of the agreed fields: the findings the text report shows.
  report["outcome"] = findings.outcome;
  report["parent"] = ParentJson(findings.parent, longValues);
  report["children"] = ChildrenJson(findings.loader, longValues);
  report["not_started"] = NotStartedJson(findings.loader);
  report["probe"] = ProbeJson(findings.probe);
  Json faults = Json::array();
  for (const FaultView& fault : findings.faults) {
    faults.push_back(
        {{"op", fault.op},
         {"at", fault.at},
         {"result", ReturnsHandle(fault.op) ? HexJson(fault.result) : Json(fault.result)},
         {"fired", fault.fired}});
  }
  report["faults"] = faults;
  report["warnings"] = WarningsJson(findings.warnings);
  const LibrariesView& libraries = findings.libraries;
  report["image"] = {{"given", libraries.imageGiven},
                     {libraries.imageGiven ? "found" : "assumed", libraries.found},
                     {"not_in_image", libraries.notInImage}};
  Json knobs = Json::array();
  for (const KnobWarning& warning : findings.knobWarnings) {
    knobs.push_back({{"knob", warning.knob}, {"value", warning.value}, {"text", warning.text}});
  }
  report["knob_warnings"] = knobs;
  report["values"] = longValues.Take();
  return report;
}

}  // namespace sim
