/*
 * Folds the calls logged between TraceOpen and TraceClose into one ProbeView, in a single pass in
 * log order. What a call means can depend on those before it: the module handle, the client and
 * the last register access are carried along to match later calls. The socket is settled after the
 * loop, because one named by a register access takes precedence over the registry's "Sckt".
 */
#include "sim/findings/probe_view.h"

#include "platform/vocabulary.h"

namespace sim {
namespace {

using hostos::Call;

constexpr char kCardServicesModule[] = "pcmcia.dll";

bool NamesCardServices(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("\\/");
  return SameName(slash == std::string::npos ? fileName : fileName.substr(slash + 1),
                  kCardServicesModule);
}

// An injected failure skips the two specific wordings and is reported by its status, so a forced
// "file not found" is not taken for a value that is really absent.
std::string SocketProblem(const Call& read) {
  if (read.result == kErrorFileNotFound && !read.injected) return "no \"Sckt\" in the active key";
  if (read.result == kErrorMoreData && !read.injected) {
    return "\"Sckt\" longer than " + std::to_string(read.Number("size")) + " bytes";
  }
  return "\"Sckt\" could not be read (" + Status(read) + ")";
}

}  // namespace

ProbeView AnalyseProbe(CallSpan span, const std::string& activeKey) {
  ProbeView view;
  std::size_t i = span.from;
  while (i < span.to && span[i].op != "TraceOpen") ++i;
  if (i == span.to) return view;
  view.ran = true;

  std::uint64_t module = 0;
  bool activeKeyOpened = false;
  const Call* socketRead = nullptr;
  // Starts just past TraceOpen; without a TraceClose the probe runs to the end of the span.
  for (++i; i < span.to && span[i].op != "TraceClose"; ++i) {
    const Call& call = span[i];
    if (call.op == "WaitMs") {
      view.waitedMs += call.Number("ms");
    } else if (call.op == "RegOpenKeyEx" && SameName(call.Text("name"), activeKey)) {
      activeKeyOpened = call.result == 0;
      if (!activeKeyOpened)
        view.socketProblem = "the active key could not be opened (" + Status(call) + ")";
    } else if (call.op == "RegQueryValueEx" && SameName(call.Text("name"), "Sckt")) {
      socketRead = &call;
    } else if (call.op == "DebugPrint") {
      view.debug.push_back(call.Text("text"));
    } else if (call.op == "LoadModule" && NamesCardServices(call.Text("name"))) {
      view.bindTried = true;
      view.loaded = call.result != 0;
      view.notInImage = !view.loaded && hostos::WhyNotLoaded(call.Text("name")) ==
                                            hostos::ModuleAbsence::kNotInImage;
      // A failed load stores 0 here, and the module != 0 tests below then keep lookups and
      // releases from being matched to it.
      module = call.result;
    } else if (call.op == "FindEntry" && module != 0 && call.Number("module") == module) {
      ++view.lookups;
      if (call.result == 0) view.missingExports.push_back(call.Text("name"));
    } else if (call.op == "FreeModule" && module != 0 && call.Number("module") == module) {
      view.released = true;
    } else if (call.op == "CardRegisterClient") {
      view.registrationTried = true;
      view.client = call.result;
    } else if (call.op == "CardDeregisterClient") {
      // Once set it stays set; a client of 0 matches no deregistration.
      view.deregistered =
          view.deregistered || (view.client != 0 && call.Number("client") == view.client);
    } else if (call.op == "LastErrorCode" && view.registrationTried && view.client == 0) {
      // An error code counts only after a registration that gave client 0; the last one read wins.
      view.refusedWith = call.result;
    } else if (call.op == "CardAccessConfigurationRegister") {
      RegisterRead read;
      read.offset = call.Number("offset");
      read.value = call.Number("value");
      read.ok = call.Number("ok") != 0;
      view.registers.push_back(read);
      if (view.socket.empty()) view.socket = call.Text("socket");
    } else if (call.op == "TracePrint") {
      const std::string text = call.Text("text");
      view.traces.push_back({text, call.Find("value") != nullptr
                                       ? std::optional<std::uint64_t>(call.Number("value"))
                                       : std::nullopt});
      // A register's text follows its access: "COR_FN0:bData:%02x\r\n" with the byte.
      if (!view.registers.empty() && view.registers.back().label.empty() && call.Find("value")) {
        // "COR_FN0:bData:%02x\r\n" gives the label "COR_FN0"; a text without a colon is taken
        // whole. The filled label keeps later traces from overwriting this register.
        view.registers.back().label = text.substr(0, text.find(':'));
        view.registers.back().value = call.Number("value");
      }
    }
  }

  if (view.socket.empty() && socketRead != nullptr) {
    if (socketRead->result != 0) {
      view.socketProblem = SocketProblem(*socketRead);
    } else if (const auto stored = hostos::GetValue(activeKey, "Sckt")) {
      // The bytes come from the registry, since the logged read is used only for its result.
      view.socket = hostos::Hex(stored->data);
    }
  } else if (view.socket.empty() && activeKeyOpened && view.socketProblem.empty()) {
    view.socketProblem = "\"Sckt\" was not read";
  }
  return view;
}

}  // namespace sim
