// Map: the objects of a report (an event for each call that matters to a reader, plus "attach";
// a call of the whole log; the findings), then Report putting them together in the agreed order,
// into a document (JsonReport) or straight into a stream (WriteJsonReport).
#include "sim/report/json_report.h"

#include <map>

#include "sim/findings/call_fields.h"
#include "sim/findings/loader_view.h"
#include "sim/report/json_errors.h"
#include "sim/report/json_values.h"
#include "sim/report/json_write.h"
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

Json CallJson(const Call& call) {
  Json entry = {{"op", call.op},
                {"result", ReturnsHandle(call.op) ? HexJson(call.result) : Json(call.result)}};
  if (call.injected) entry["injected"] = true;
  for (const auto& [name, value] : call.args) entry[name] = ArgJson(name, value);
  return entry;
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

Json ChildJson(const Child& child, LongValues& longValues) {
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
  return entry;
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

template <typename Sink>
void Events(Sink& sink, const RunRecord& run, const Findings& findings, LongValues& longValues) {
  std::map<std::size_t, const StartRecord*> starts;
  if (findings.starts) {
    for (const StartRecord& start : *findings.starts) starts[start.call] = &start;
  }
  std::map<std::uint64_t, std::string> moduleNames;
  sink.BeginArray("events");
  bool attached = false;
  for (const KeptCall& kept : findings.calls) {
    if (run.attachAt && !attached && *run.attachAt <= kept.index) {
      sink.Element({{"kind", "attach"}});
      attached = true;
    }
    const Json event = EventOf(kept.index, kept.call, starts, moduleNames, longValues);
    if (!event.is_null()) sink.Element(event);
  }
  if (run.attachAt && !attached) sink.Element({{"kind", "attach"}});
  sink.EndArray();
}

// The report, member by member in the agreed order, into a sink that writes each as it comes
// (JsonObjectWriter) or keeps the document (DocumentBuilder); the long arrays element by element.
template <typename Sink>
void Report(Sink& sink, const RunRecord& run, const Findings& findings, bool withCalls) {
  sink.Member("format", kJsonFormat);
  sink.Member("mode", ModeName(run.mode));
  sink.Member("key", run.key);
  if (run.result) {
    Json slots = ArrayWithRoom(run.result->slots.size());
    for (std::uint64_t slot : run.result->slots) slots.push_back(HexJson(slot));
    Json result = ObjectWithRoom(2);
    result["count"] = run.result->count;
    result["slots"] = std::move(slots);
    sink.Member("result", result);
  } else {
    sink.Member("result", nullptr);
  }
  sink.Member("deinit", run.deinitResult ? Json{{"result", *run.deinitResult}} : Json(nullptr));
  LongValues longValues;
  Events(sink, run, findings, longValues);
  if (withCalls) {
    sink.BeginArray("calls");
    for (const Call& call : findings.log) sink.Element(CallJson(call));
    sink.EndArray();
  }
  sink.Member("heap", {{"live_blocks", findings.liveBlocks},
                       {"live_bytes", findings.liveBytes},
                       {"allocations", findings.allocations},
                       {"failed_allocations", findings.failedAllocations}});
  sink.Member("open_keys", findings.openKeys);
  sink.Member("virtual_ms", findings.virtualMs);
  // Not part of the agreed fields: the findings the text report shows.
  sink.Member("outcome", findings.outcome);
  sink.Member("parent", ParentJson(findings.parent, longValues));
  sink.BeginArray("children");
  for (const Child& child : findings.loader.children) sink.Element(ChildJson(child, longValues));
  sink.EndArray();
  sink.Member("not_started", NotStartedJson(findings.loader));
  sink.Member("probe", ProbeJson(findings.probe));
  Json faults = Json::array();
  for (const FaultView& fault : findings.faults) {
    faults.push_back(
        {{"op", fault.op},
         {"at", fault.at},
         {"result", ReturnsHandle(fault.op) ? HexJson(fault.result) : Json(fault.result)},
         {"fired", fault.fired}});
  }
  sink.Member("faults", faults);
  sink.Member("warnings", WarningsJson(findings.warnings));
  const LibrariesView& libraries = findings.libraries;
  sink.Member("image", {{"given", libraries.imageGiven},
                        {libraries.imageGiven ? "found" : "assumed", libraries.found},
                        {"not_in_image", libraries.notInImage}});
  Json knobs = Json::array();
  for (const KnobWarning& warning : findings.knobWarnings) {
    knobs.push_back({{"knob", warning.knob}, {"value", warning.value}, {"text", warning.text}});
  }
  sink.Member("knob_warnings", knobs);
  sink.Member("values", longValues.Take());
}

// A sink that keeps the document whole.
class DocumentBuilder {
 public:
  void Member(const std::string& name, const Json& value) { document_[name] = value; }
  void BeginArray(const std::string& name) {
    array_ = &(document_[name] = Json::array());
  }
  void Element(const Json& value) { array_->push_back(value); }
  void EndArray() { array_ = nullptr; }
  Json Take() { return std::move(document_); }

 private:
  Json document_ = ObjectWithRoom(32);  // more than it has
  Json* array_ = nullptr;
};

}  // namespace

Json JsonReport(const RunRecord& run, const Findings& findings, bool withCalls) {
  DocumentBuilder document;
  Report(document, run, findings, withCalls);
  return document.Take();
}

void WriteJsonReport(std::ostream& out, const RunRecord& run, const Findings& findings,
                     bool withCalls) {
  JsonObjectWriter writer(out, 2);
  Report(writer, run, findings, withCalls);
  writer.End();
}

}  // namespace sim
