// The emulated OS's side of the fidelity scenarios: runs one scenario (windows/harness/scenario.h)
// on the host build of the driver, libvexamf.so, loaded and called through its exports as the
// device manager calls it, and prints the outcome (windows/outcome/outcome.h) from the emulated
// OS's call log, line for line as the desktop bench prints it under Wine.
//
//   fidelity_reference SCENARIO
//
// Exit status: 0 the outcome holds every "expect" line; 1 it does not, or the driver library
// cannot be loaded; 2 bad usage, or a bad scenario or registry file.
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/activation_list.h"
#include "platform/host/host_os.h"
#include "sim/input/host_registry_sink.h"
#include "sim/input/regfile/regfile.h"
#include "windows/outcome/outcome.h"
#include "windows/harness/scenario.h"

namespace {

using DllEntryFn = u32 (*)(ModuleHandle, u32, void*);
using InitFn = ActivationList* (*)(const char16_t*);
using DeinitFn = uintptr_t (*)(ActivationList*);
using EnumFn = ActivationList* (*)(void*, const char16_t*, ActivateFn, DeactivateFn);

// The module handle the entry routine is given, as the loader gives a library its own.
ModuleHandle const kOwnModule = reinterpret_cast<ModuleHandle>(std::uintptr_t{0x7e570000});

// Wine enumerates a key's subkeys in ascending name order (compared without case), whatever order
// they were made in; the emulated OS, in the order they were made. The scenarios' registry files
// list sibling keys in name order, so that both enumerate alike; a file that does not would make
// the two disagree for that reason alone. Returns the first key whose subkeys are out of order.
std::string FirstKeyOutOfNameOrder(const std::vector<regfile::Op>& ops) {
  const auto upper = [](std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  };
  for (const regfile::Op& op : ops) {
    if (op.kind != regfile::OpKind::CreateKey) continue;
    // The key's siblings are its parent's subkeys (the root's, for a key at the top).
    const size_t slash = op.key.str().find_last_of('\\');
    const std::string parent = slash == std::string::npos ? "" : op.key.str().substr(0, slash);
    if (!hostos::KeyExists(parent)) continue;
    const std::vector<std::string> names = hostos::SubkeyNames(parent);
    for (size_t i = 1; i < names.size(); ++i) {
      if (upper(names[i - 1]) > upper(names[i])) return parent;
    }
  }
  return "";
}

// The activate operation handed to Enum: the device started from its key, no parameters.
DeviceHandle EnumActivate(const char16_t* keyPath, void* paramList) {
  (void)paramList;
  return StartDevice(keyPath, 0);
}

void SetUp(const scenario::Scenario& s) {
  hostos::CardServicesConfig config;
  config.present = s.cardServices != scenario::Scenario::CardServices::Absent;
  if (s.cardServices == scenario::Scenario::CardServices::Without) {
    config.missingExports.push_back(s.leftOut);
  }
  config.refuseRegistration = s.refusal;
  hostos::SetCardServices(config);
  for (const auto& [offset, value] : s.registers) hostos::SetCardRegister(offset, value);
  for (std::uint32_t offset : s.failingRegisters) hostos::FailCardRegister(offset);
  for (const std::string& key : s.failingStarts) hostos::FailStart(key);
  for (const scenario::Module& module : s.modules) {
    std::map<std::string, EntryAddress> exports;
    for (const std::string& entry : module.entries) {
      exports[entry] = reinterpret_cast<EntryAddress>(hostos::RecordingEntry(module.name, entry));
    }
    hostos::AddModule(module.name, exports);
    for (const auto& [entry, result] : module.initResults) {
      hostos::SetInitResult(module.name, result, entry);
    }
  }
}

// Handles become ordinals, as outcome.h describes: the k-th start, the k-th registration.
struct Ordinals {
  std::map<std::uint64_t, std::uint64_t> devices;
  std::map<std::uint64_t, std::uint64_t> clients;
  std::uint64_t Device(std::uint64_t handle) const {
    auto found = devices.find(handle);
    return handle == 0 || found == devices.end() ? 0 : found->second;
  }
};

// One outcome line per logged call the bench also records; the rest (registry, heap, the trace)
// has no counterpart in the bench's log.
std::vector<std::string> Translate(const std::vector<hostos::Call>& calls,
                                   const std::vector<std::string>& results, Ordinals& ordinals) {
  std::vector<std::string> lines;
  std::size_t starts = 0;  // size_t: it indexes Starts()
  std::size_t registrations = 0;
  std::map<std::uint64_t, std::string> moduleNames;
  size_t nextResult = 0;
  for (const hostos::Call& call : calls) {
    const std::string& op = call.op;
    if (op == "DropThreadNotifications") {
      lines.push_back(outcome::Attach(call.Number("module") ==
                                      reinterpret_cast<std::uintptr_t>(kOwnModule)));
    } else if (op == "WaitMs") {
      lines.push_back(outcome::Wait(static_cast<std::uint32_t>(call.Number("ms"))));
    } else if (op == "DebugPrint") {
      lines.push_back(outcome::Debug(call.Text("text")));
    } else if (op == "LastErrorCode") {
      lines.push_back(outcome::LastError(static_cast<std::uint32_t>(call.result)));
    } else if (op == "LoadModule" || op == "LoadDriverModule") {
      lines.push_back(outcome::Load(call.Text("name"), op, call.result != 0));
      if (call.result != 0) moduleNames[call.result] = call.Text("name");
    } else if (op == "FindEntry") {
      lines.push_back(outcome::Find(call.Text("name"), call.result != 0));
    } else if (op == "FreeModule") {
      auto found = moduleNames.find(call.Number("module"));
      lines.push_back(outcome::Free(found == moduleNames.end() ? "(not loaded by the driver)"
                                                               : found->second));
    } else if (op == "CardRegisterClient") {
      ++registrations;
      if (call.result != 0) ordinals.clients[call.result] = registrations;
      lines.push_back(outcome::CardRegister(
          static_cast<std::uint32_t>(call.Number("attributes")),
          static_cast<std::uint32_t>(call.Number("event_mask")),
          static_cast<std::uint32_t>(call.Number("client_data")),
          call.result == 0 ? 0 : registrations));
    } else if (op == "CardAccessConfigurationRegister") {
      const std::string socket = call.Text("socket");
      const std::uint8_t bytes[2] = {
          static_cast<std::uint8_t>(std::stoul(socket.substr(0, 2), nullptr, 16)),
          static_cast<std::uint8_t>(std::stoul(socket.substr(2, 2), nullptr, 16))};
      auto client = ordinals.clients.find(call.Number("client"));
      lines.push_back(outcome::CardAccess(
          client == ordinals.clients.end() ? 0 : client->second, bytes,
          static_cast<std::uint32_t>(call.Number("direction")),
          static_cast<std::uint32_t>(call.Number("offset")),
          static_cast<std::uint8_t>(call.Number("value")), call.Number("ok") != 0));
    } else if (op == "CardDeregisterClient") {
      auto client = ordinals.clients.find(call.Number("client"));
      lines.push_back(
          outcome::CardDeregister(client == ordinals.clients.end() ? 0 : client->second));
    } else if (op == "StartDevice" || op == "StartDeviceWithParams") {
      ++starts;
      if (call.result != 0) ordinals.devices[call.result] = starts;
      const hostos::StartRecord& start = hostos::Starts().at(starts - 1);
      std::vector<outcome::Param> params;
      if (start.params) {
        for (const hostos::ParamCopy& p : *start.params) {
          params.push_back(outcome::Param{p.name, p.type, p.size, p.data});
        }
      }
      lines.push_back(outcome::Start(start.key, start.params ? &params : nullptr,
                                     call.result == 0 ? 0 : starts));
    } else if (op == "DeviceInit") {
      lines.push_back(outcome::DeviceInit(call.Text("module"), call.Text("entry"), call.Text("key"),
                                          call.result != 0));
    } else if (op == "DeviceDeinit") {
      lines.push_back(outcome::DeviceDeinit(call.Text("module"), call.Text("entry")));
    } else if (op == "StopDevice") {
      lines.push_back(outcome::Stop(ordinals.Device(call.Number("handle"))));
    } else if (op == "Entry") {
      lines.push_back(outcome::Entry(call.Text("module"), call.Text("entry"), call.Text("key")));
    } else if (op == "Result") {  // the bench's own lines, kept in order through the log
      lines.push_back(results.at(nextResult++));
    } else if (op.rfind("Card", 0) == 0) {
      lines.push_back(outcome::CardOther(op));
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fidelity_reference SCENARIO\n");
    return 2;
  }
  scenario::Scenario s;
  std::string error;
  if (!scenario::Load(argv[1], s, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  hostos::Reset();
  const regfile::Result parsed = regfile::ParseFile(scenario::RegistryPath(argv[1], s), {});
  if (!parsed.errors.empty()) {
    std::fprintf(stderr, "%s\n", parsed.errors.front().Text().c_str());
    return 2;
  }
  sim::HostRegistrySink sink;
  regfile::Apply(parsed.ops, sink);
  const std::string unordered = FirstKeyOutOfNameOrder(parsed.ops);
  if (!unordered.empty()) {
    std::fprintf(stderr,
                 "%s: the subkeys of %s are not in ascending name order; Wine would enumerate "
                 "them in another order than the emulated OS\n",
                 scenario::RegistryPath(argv[1], s).c_str(), unordered.c_str());
    return 2;
  }
  SetUp(s);

  void* library = dlopen(VEXAMF_PRODUCT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "fidelity_reference: %s\n", dlerror());
    return 1;
  }
  auto dllEntry = reinterpret_cast<DllEntryFn>(dlsym(library, "DllEntry"));
  auto init = reinterpret_cast<InitFn>(dlsym(library, "Init"));
  auto deinit = reinterpret_cast<DeinitFn>(dlsym(library, "Deinit"));
  auto enumerate = reinterpret_cast<EnumFn>(dlsym(library, "Enum"));
  if (dllEntry == nullptr || init == nullptr || deinit == nullptr || enumerate == nullptr) {
    std::fprintf(stderr, "fidelity_reference: the driver library lacks an export\n");
    return 1;
  }

  // The results of the exports go into the log as "Result" calls, so they keep their place among
  // the driver's calls; their text is made once the log has given every handle its ordinal.
  struct Pending {
    const char* call;
    ActivationList* list;  // only counted and read before Deinit frees it
    std::vector<std::uint64_t> slots;
    bool deinit = false;
    std::uint64_t result = 0;
  };
  std::vector<Pending> pending;
  const auto mark = [] { hostos::EndCall(hostos::BeginCall("Result", {}), 0); };

  dllEntry(kOwnModule, 1, nullptr);
  for (const scenario::Call& call : s.calls) {
    const std::u16string key = hostos::ToUtf16(call.key);
    ActivationList* list = call.init ? init(key.c_str())
                                     : enumerate(nullptr, key.c_str(), EnumActivate, StopDevice);
    Pending result{call.init ? "init" : "enum", list, {}};
    for (u32 i = 0; list != nullptr && i < list->count; ++i) {
      result.slots.push_back(reinterpret_cast<std::uintptr_t>(ActivationSlots(list)[i]));
    }
    pending.push_back(result);
    mark();
    if (list != nullptr) {
      pending.push_back(Pending{"deinit", nullptr, {}, true, deinit(list)});
      mark();
    }
  }

  Ordinals ordinals;
  std::vector<std::string> results;
  // A first pass gives the handles their ordinals; the results then name devices by them.
  Translate(hostos::Calls(), std::vector<std::string>(pending.size()), ordinals);
  for (const Pending& p : pending) {
    if (p.deinit) {
      results.push_back(outcome::DeinitResult(p.result));
      continue;
    }
    std::vector<std::uint64_t> devices;
    for (std::uint64_t handle : p.slots) devices.push_back(ordinals.Device(handle));
    results.push_back(outcome::ListResult(p.call, p.list == nullptr, devices));
  }
  Ordinals again;
  std::vector<std::string> lines = Translate(hostos::Calls(), results, again);
  lines.push_back(outcome::Left(hostos::Heap().liveBlocks, hostos::OpenKeyCount()));
  dlclose(library);

  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  const std::vector<std::string> unmet = scenario::Unmet(lines, s.expects);
  for (const std::string& line : unmet) {
    std::fprintf(stderr, "fidelity_reference: expected, in order: %s\n", line.c_str());
  }
  return unmet.empty() ? 0 : 1;
}
