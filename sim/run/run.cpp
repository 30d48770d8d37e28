#include "sim/run/run.h"

#include "platform/host/host_os.h"
#include "sim/run/out_of_memory.h"

namespace sim {
namespace {

constexpr u32 kProcessAttach = 1;

// Enum's caller starts each device child from its key alone, as the platform's StartDevice does.
DeviceHandle StartFromKey(const char16_t* keyPath, void* paramList) {
  (void)paramList;
  return StartDevice(keyPath, 0);
}

ReturnedList Snapshot(ActivationList* list) {
  ReturnedList out;
  out.count = list->count;
  const DeviceHandle* slots = ActivationSlots(list);
  for (u32 i = 0; i < list->count; ++i)
    out.slots.push_back(reinterpret_cast<std::uintptr_t>(slots[i]));
  return out;
}

// The card put in its socket: the bus starts the card's key, the device manager maps the driver
// library (its entry routine runs) and calls its init entry with the active key it made.
ActivationList* Insert(const Scenario& scenario, const DriverLibrary& driver, RunRecord& record,
                       RunMarks* marks) {
  hostos::AddCodeModule(
      kDriverModuleName,
      [&driver](const std::string& name) {
        return reinterpret_cast<EntryAddress>(driver.OwnExport(name));
      },
      driver.EntryRoutine());
  std::vector<hostos::ParamCopy> entries;
  for (const InsertEntry& entry : scenario.insertEntries) {
    entries.push_back({entry.name, entry.type, static_cast<std::uint32_t>(entry.data.size()),
                       entry.data});
  }
  const std::size_t at = hostos::Calls().size();
  // The entry routine's calls and Init's come within the start; both are the driver's.
  if (marks != nullptr) marks->ExportBegins(at);
  record.cardStart = hostos::Starts().size();
  record.socket = scenario.socket;
  record.function = scenario.function;
  const std::uint64_t handle =
      hostos::InsertCard(scenario.key, scenario.socket, scenario.function, entries);
  const hostos::StartRecord& start = hostos::Starts()[*record.cardStart];
  record.attachAt = start.realExports ? std::optional<std::size_t>(start.attachAt) : std::nullopt;
  record.exportAt = start.initResult ? start.initAt : at;
  if (start.initResult) record.activeKey = start.activeKey;
  if (handle == 0) return nullptr;
  auto* list = reinterpret_cast<ActivationList*>(static_cast<std::uintptr_t>(*start.initResult));
  record.contextShown = hostos::ShownAddress(list);
  return list;
}

}  // namespace

void SetUpWorld(const Scenario& scenario, const ImportedRegistry& registry) {
  if (registry.TakeBuiltInHost()) {
    hostos::ResetAllButRegistry();
  } else {
    hostos::Reset();
    ApplyToHost(registry);
  }
  hostos::SetRealTime(scenario.realTime);
  hostos::SetCardServices(
      {scenario.cardServicesPresent, scenario.missingExports, scenario.refuseRegistration});
  for (const auto& [offset, value] : scenario.registers) hostos::SetCardRegister(offset, value);
  for (std::uint32_t offset : scenario.failingRegisters) hostos::FailCardRegister(offset);

  hostos::SetUnknownModulesExist(true);
  for (const auto& [name, setup] : scenario.modules) {
    if (!setup.present) {
      hostos::AddAbsentModule(name);
    } else if (!setup.exports) {
      hostos::AddModule(name, {}, true);
    } else {
      std::map<std::string, EntryAddress> exports;
      for (const std::string& entry : *setup.exports) {
        exports[entry] = reinterpret_cast<EntryAddress>(hostos::RecordingEntry(name, entry));
      }
      hostos::AddModule(name, std::move(exports));
    }
    if (setup.initResult) hostos::SetInitResult(name, *setup.initResult);
  }
  if (scenario.imageModules) hostos::SetImageModules(*scenario.imageModules);
  for (const std::string& key : scenario.failStart) hostos::FailStart(key);
  hostos::RequireDeinitEntry(scenario.requireDeinit);
  hostos::SetNamesInUse(scenario.namesInUse);
  hostos::WriteHndBeforeInit(scenario.hndBeforeInit);
  for (const FaultSetup& fault : scenario.faults) {
    // Where size_t is 32 bits, a k-th call beyond it is never reached: there is no fault to set
    // (cutting k down would make it fire at a call that does come).
    const auto at = static_cast<std::size_t>(fault.at);
    if (at != fault.at) continue;
    hostos::FailAt(fault.op, at, fault.result);
  }
}

RunRecord CallDriver(const Scenario& scenario, const DriverLibrary& driver, RunMarks* marks) {
  RunRecord record;
  record.mode = scenario.mode;
  record.key = scenario.key;
  const std::u16string key = hostos::ToUtf16(scenario.key);
  ActivationList* list = nullptr;
  if (scenario.mode == Mode::Insert) {
    list = Insert(scenario, driver, record, marks);
    record.teardownAt = hostos::Calls().size();
    if (marks != nullptr) marks->TeardownBegins(record.teardownAt);
    if (list != nullptr) record.result = Snapshot(list);
    if (list != nullptr && scenario.deinit) {
      hostos::RemoveCard();  // the card taken out: the device manager calls its deinit entry
      record.deinitResult = hostos::Starts()[*record.cardStart].deinitResult;
    }
    return record;
  }
  auto deinit = driver.DeinitExport();
  if (scenario.mode == Mode::Init) {
    auto entry = driver.EntryRoutine();
    auto init = driver.InitExport();
    record.attachAt = hostos::Calls().size();
    entry(hostos::OwnModule(), kProcessAttach, nullptr);
    record.exportAt = hostos::Calls().size();
    if (marks != nullptr) marks->ExportBegins(record.exportAt);
    list = init(key.c_str());
  } else {
    auto enumerate = driver.EnumExport();
    record.exportAt = hostos::Calls().size();
    if (marks != nullptr) marks->ExportBegins(record.exportAt);
    record.deactivateGiven = scenario.deactivate;
    list =
        enumerate(nullptr, key.c_str(), StartFromKey, scenario.deactivate ? StopDevice : nullptr);
  }
  record.teardownAt = hostos::Calls().size();
  if (marks != nullptr) marks->TeardownBegins(record.teardownAt);
  if (list != nullptr) {
    record.result = Snapshot(list);
    // The device manager keeps a null context for nothing, so Deinit follows only a real one.
    if (scenario.deinit) record.deinitResult = deinit(list);
  }
  StopIfTheHostRefusedTheHeap();
  return record;
}

}  // namespace sim
