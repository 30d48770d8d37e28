// Map: the objects of a report (an event for each call that matters to a reader, plus "attach";
// a call of the whole log; the findings), then Report putting them together in the agreed order,
// into a document (JsonReport) or straight into a stream (WriteJsonReport).
#include "sim/report/json_report.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vocabulary.h"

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

// The objects a report has one of for each child or start are written through a value writer
// (JsonValueWriter, JsonTreeWriter) member by member, with no document made first when the
// report is streamed.

// The data decoded by its type (DecodedJson), a dword or a plain text without a document of its own
// (nor a string: a short value's ASCII text is read into room of its own size at most, as long as
// any value the report shows whole).
constexpr std::size_t kAsciiUnits = kLongValueBytes / 2;

template <typename Writer>
void WriteDecoded(Writer& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  if (type == kRegTypeNumber && data.size() == 4) {
    out.Number(std::uint64_t{data[0]} | (std::uint64_t{data[1]} << 8) |
               (std::uint64_t{data[2]} << 16) | (std::uint64_t{data[3]} << 24));
    return;
  }
  if ((type == kRegTypeString || type == kRegTypeExpandString) && data.size() % 2 == 0 &&
      data.size() <= 2 * kAsciiUnits) {
    // Most texts are ASCII, a unit a byte, read straight from the units up to the first NUL.
    char text[kAsciiUnits];
    std::size_t length = 0;
    bool ascii = true;
    for (std::size_t at = 0; ascii && at + 1 < data.size(); at += 2) {
      if (data[at] == 0 && data[at + 1] == 0) break;
      ascii = data[at + 1] == 0 && data[at] < 0x80;
      text[length++] = static_cast<char>(data[at]);
    }
    if (ascii) {
      out.String(std::string_view(text, length));
      return;
    }
  }
  out.Value(DecodedJson(type, data));
}

// name, type and size as agreed; then a short value's data and the data decoded by its type, or
// a long value's digest, under which "values" holds its data.
template <typename Writer, typename ParamT>  // ParamCopy or Param
void WriteParams(Writer& out, const std::vector<ParamT>& params, LongValues& longValues) {
  out.BeginArray();
  for (const ParamT& param : params) {
    out.BeginObject();
    out.Key("name");
    out.String(param.name);
    out.Key("type");
    out.Number(param.type);
    out.Key("type_name");
    if (const std::string_view known = KnownTypeName(param.type); !known.empty()) {
      out.PlainText(known);
    } else {
      out.String(TypeName(param.type));
    }
    out.Key("size");
    out.Number(param.size);
    if (IsLongValue(param.data)) {
      out.Key("sha256");
      out.String(longValues.Add(param.data));
    } else {
      out.Key("data");
      out.HexString(param.data);
      out.Key("value");
      WriteDecoded(out, param.type, param.data);
    }
    out.EndObject();
  }
  out.EndArray();
}

template <typename ParamT>
Json ParamsJson(const std::vector<ParamT>& params, LongValues& longValues) {
  JsonTreeWriter out;
  WriteParams(out, params, longValues);
  return out.Take();
}

// name: a name written in the code (JsonValueWriter::Key).
template <typename Writer, std::size_t N>
void WriteText(Writer& out, const char (&name)[N], std::string_view text) {
  out.Key(name);
  out.String(text);
}

// A text written in the code too: copied as it is (JsonValueWriter::String of a literal).
template <typename Writer, std::size_t N, std::size_t M>
void WriteText(Writer& out, const char (&name)[N], const char (&text)[M]) {
  out.Key(name);
  out.String(text);
}

// A text, or null when it is empty.
template <typename Writer, std::size_t N>
void WriteTextOrNull(Writer& out, const char (&name)[N], const std::string& text) {
  out.Key(name);
  if (text.empty()) {
    out.Null();
  } else {
    out.String(text);
  }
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
template <typename Writer>
void WriteDeviceManagerWork(Writer& out, const StartRecord& start, LongValues& longValues) {
  WriteTextOrNull(out, "dll", start.dll);
  out.Key("flags");
  out.Number(start.flags);
  if (!start.via.empty()) WriteText(out, "via", start.via);
  if (!start.initEntry.empty()) WriteText(out, "init_entry", start.initEntry);
  if (!start.deviceName.empty()) WriteText(out, "device_name", start.deviceName);
  if (!start.activeKey.empty()) {
    WriteText(out, "active_key", start.activeKey);
    out.Key("active_values");
    WriteParams(out, start.activeValues, longValues);
  }
  if (start.initResult) {
    out.Key("init_result");
    out.Hex(*start.initResult);
  }
  if (const std::optional<Why> why = StartReason(start)) {
    WriteText(out, "reason", ReasonCodeName(why->code));
    WriteText(out, "text", why->text);
  }
}

// The events of the calls a run makes for each start and stop, from the calls' fields; start: the
// record of the start the call made, if any.
template <typename Writer>
void WriteStartEvent(Writer& out, std::string_view key, std::uint64_t result,
                     const StartRecord* start, LongValues& longValues) {
  out.BeginObject();
  WriteText(out, "kind", "start_device");
  WriteText(out, "key", key);
  out.Key("params");
  if (start != nullptr && start->params) {
    WriteParams(out, *start->params, longValues);
  } else {
    out.Null();
  }
  out.Key("handle");
  out.Hex(result);
  if (start != nullptr) WriteDeviceManagerWork(out, *start, longValues);
  out.EndObject();
}

template <typename Writer>
void WriteDeviceInitEvent(Writer& out, std::string_view module, std::string_view entry,
                          std::string_view key, std::uint64_t result) {
  out.BeginObject();
  WriteText(out, "kind", "device_init");
  WriteText(out, "module", module);
  WriteText(out, "entry", entry);
  WriteText(out, "key", key);
  out.Key("result");
  out.Hex(result);
  out.EndObject();
}

template <typename Writer>
void WriteDeviceDeinitEvent(Writer& out, std::string_view module, std::string_view entry,
                            std::uint64_t context) {
  out.BeginObject();
  WriteText(out, "kind", "device_deinit");
  WriteText(out, "module", module);
  WriteText(out, "entry", entry);
  out.Key("context");
  out.Hex(context);
  out.EndObject();
}

template <typename Writer>
void WriteStopEvent(Writer& out, std::uint64_t handle) {
  out.BeginObject();
  WriteText(out, "kind", "stop_device");
  out.Key("handle");
  out.Hex(handle);
  out.EndObject();
}

// The event a call makes, or null when it is not one a reader follows.
Json EventOf(const Call& call, std::map<std::uint64_t, std::string>& moduleNames) {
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
  if (call.op == "Entry") {
    return {{"kind", "entry"},
            {"module", call.Text("module")},
            {"entry", call.Text("entry")},
            {"key", call.Text("key")}};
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

template <typename Writer>
void WriteOrigin(Writer& out, const Origin& origin) {
  out.BeginObject();
  WriteText(out, "file", origin.file);
  out.Key("line");
  out.Number(origin.line);
  out.Key("column");
  out.Number(origin.column);
  if (!origin.includedFrom.empty()) {
    out.Key("included_from");
    out.BeginArray();
    for (const std::string& file : origin.includedFrom) out.String(file);
    out.EndArray();
  }
  out.EndObject();
}

Json OriginJson(const Origin& origin) {
  JsonTreeWriter out;
  WriteOrigin(out, origin);
  return out.Take();
}

template <typename Writer>
void WriteChild(Writer& out, const Child& child, LongValues& longValues) {
  out.BeginObject();
  out.Key("pass");
  out.Number(child.pass);
  out.Key("order");
  if (child.order) {
    out.Number(*child.order);
  } else {
    out.Null();
  }
  WriteText(out, "name", child.name);
  WriteText(out, "key", child.Key());
  if (child.library) {
    WriteText(out, "kind", "library");
    WriteText(out, "module", child.Module());
    WriteText(out, "entry", child.Entry());
    WriteText(out, "via", child.Via());
    out.Key("released");
    out.Bool(child.released);
  } else {
    WriteText(out, "kind", "device");
    out.Key("handle");
    out.Hex(child.Handle());
    out.Key("params");
    if (child.Params()) {
      WriteParams(out, *child.Params(), longValues);
    } else {
      out.Null();
    }
    WriteText(out, "module", child.Module());
    WriteText(out, "via", child.Via());
    WriteText(out, "entry", child.Entry());
    out.Key("init_result");
    out.Hex(child.InitResult());
    WriteText(out, "active_key", child.ActiveKey());
    out.Key("active_values");
    WriteParams(out, child.ActiveValues(), longValues);
    WriteTextOrNull(out, "device_name", child.DeviceName());
  }
  if (child.origin) {
    out.Key("origin");
    WriteOrigin(out, *child.origin);
  }
  out.EndObject();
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

class DocumentBuilder;

// The next element of the array a sink is writing, written through `write(writer)`: straight
// into the stream, or made whole for a document.
template <typename Write>
void WriteElement(JsonObjectWriter& sink, Write write) {
  write(sink.NextElement());
}

template <typename Write>
void WriteElement(DocumentBuilder& sink, Write write);

// The next member's value, likewise.
template <typename Write>
void WriteMember(JsonObjectWriter& sink, const std::string& name, Write write) {
  write(sink.MemberValue(name));
}

template <typename Write>
void WriteMember(DocumentBuilder& sink, const std::string& name, Write write);

// The record of each start by the index of the call that made it, the last one for an index that
// has several, met in the order of the calls (a sorted list read once, rather than a tree of a node
// for each start).
class StartsByCall {
 public:
  explicit StartsByCall(const hostos::StartList* starts) {
    if (starts == nullptr) return;
    byCall_.reserve(starts->size());
    for (const StartRecord& start : *starts) byCall_.emplace_back(start.call, &start);
    std::stable_sort(byCall_.begin(), byCall_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The start the call at `index` made, if any; each index asked for once, in increasing order.
  const StartRecord* At(std::size_t index) {
    while (next_ < byCall_.size() && byCall_[next_].first < index) ++next_;
    const StartRecord* found = nullptr;
    for (; next_ < byCall_.size() && byCall_[next_].first == index; ++next_) {
      found = byCall_[next_].second;
    }
    return found;
  }

 private:
  std::vector<std::pair<std::size_t, const StartRecord*>> byCall_;
  std::size_t next_ = 0;
};

template <typename Sink>
void Events(Sink& sink, const RunRecord& run, const Findings& findings, LongValues& longValues) {
  StartsByCall starts(findings.starts.get());
  std::map<std::uint64_t, std::string> moduleNames;
  sink.BeginArray("events");
  bool attached = false;
  const auto attachBefore = [&](std::size_t index) {
    if (run.attachAt && !attached && *run.attachAt <= index) {
      sink.Element({{"kind", "attach"}});
      attached = true;
    }
  };
  // The device manager's own calls, read from their brief records (a run that starts thousands of
  // children has four of them for each) rather than built into calls again.
  const DeviceCalls& devices = findings.deviceCalls;
  const auto deviceEvent = [&](const DeviceCalls::Call& call) {
    attachBefore(call.index);
    switch (call.op) {
      case DeviceCalls::Op::kStart:
      case DeviceCalls::Op::kStartWithParams: {
        const StartRecord* start = starts.At(call.index);
        WriteElement(sink, [&](auto& out) {
          WriteStartEvent(out, devices.Text(call, 0), call.result, start, longValues);
        });
        return;
      }
      case DeviceCalls::Op::kInit:
        WriteElement(sink, [&](auto& out) {
          WriteDeviceInitEvent(out, devices.Text(call, 0), devices.Text(call, 1),
                               devices.Text(call, 2), call.result);
        });
        return;
      case DeviceCalls::Op::kDeinit:
        WriteElement(sink, [&](auto& out) {
          WriteDeviceDeinitEvent(out, devices.Text(call, 0), devices.Text(call, 1),
                                 call.number);
        });
        return;
      case DeviceCalls::Op::kStop:
        WriteElement(sink, [&](auto& out) { WriteStopEvent(out, call.number); });
        return;
    }
  };
  // Any other call as the log has it (the device manager's are all in deviceCalls).
  const auto keptEvent = [&](const KeptCall& kept) {
    attachBefore(kept.index);
    if (const Json event = EventOf(kept.call, moduleNames); !event.is_null()) sink.Element(event);
  };
  // The two in log order.
  const std::deque<DeviceCalls::Call>& brief = devices.All();
  std::size_t next = 0;
  for (const KeptCall& kept : findings.calls) {
    for (; next < brief.size() && brief[next].index < kept.index; ++next) deviceEvent(brief[next]);
    keptEvent(kept);
  }
  for (; next < brief.size(); ++next) deviceEvent(brief[next]);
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
  if (run.result) {  // a slot for each child started
    WriteMember(sink, "result", [&](auto& out) {
      out.BeginObject();
      out.Key("count");
      out.Number(run.result->count);
      out.Key("slots");
      out.BeginArray();
      for (std::uint64_t slot : run.result->slots) out.Hex(slot);
      out.EndArray();
      out.EndObject();
    });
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
  for (const Child& child : findings.loader.children) {
    WriteElement(sink, [&](auto& out) { WriteChild(out, child, longValues); });
  }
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
  void Element(Json&& value) { array_->push_back(std::move(value)); }
  void EndArray() { array_ = nullptr; }
  Json Take() { return std::move(document_); }

 private:
  Json document_ = ObjectWithRoom(32);  // more than it has
  Json* array_ = nullptr;
};

template <typename Write>
void WriteElement(DocumentBuilder& sink, Write write) {
  JsonTreeWriter out;
  write(out);
  sink.Element(out.Take());
}

template <typename Write>
void WriteMember(DocumentBuilder& sink, const std::string& name, Write write) {
  JsonTreeWriter out;
  write(out);
  sink.Member(name, out.Take());
}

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
