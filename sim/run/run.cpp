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

}  // namespace

void SetUpWorld(const Scenario& scenario, const ImportedRegistry& registry) {
  hostos::Reset();
  ApplyToHost(registry);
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
  auto deinit = driver.DeinitExport();

  ActivationList* list = nullptr;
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
