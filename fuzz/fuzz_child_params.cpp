// libFuzzer target for the child parameter list: arbitrary "RegenumParms" bytes of any type, the
// values it may name, and an "InterfaceType" of any size. Every entry must lie within its block
// (the emulated device manager checks each entry it is handed), every name within the name
// buffer, and nothing may be left after the list is freed.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "driver/child_params.h"
#include "platform/host/host_os.h"

namespace {

constexpr char kActive[] = "Drivers\\Active\\01";
constexpr char16_t kActive16[] = u"Drivers\\Active\\01";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

hostos::Bytes Bytes(FuzzedDataProvider& data, std::size_t most) {
  const std::string text = data.ConsumeRandomLengthString(most);
  return hostos::Bytes(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  hostos::Reset();
  hostos::SetString(kActive, "Key", "Drivers\\Card");
  if (data.ConsumeBool()) hostos::SetValue("Drivers\\Card", "InterfaceType", 4, Bytes(data, 8));
  const auto regenumType =
      data.ConsumeBool() ? kRegTypeMultiString : data.ConsumeIntegral<std::uint32_t>();
  hostos::SetValue(kActive, "RegenumParms", regenumType, Bytes(data, 200));
  // Values under short names, some of which the list may name.
  while (data.remaining_bytes() > 0) {
    std::string name = data.ConsumeRandomLengthString(3);
    hostos::SetValue(kActive, name, data.ConsumeIntegral<std::uint8_t>(), Bytes(data, 64));
  }

  KeyHandle active = nullptr;
  Check(RegOpenKeyEx(LOCAL_MACHINE_ROOT, kActive16, 0, 0, &active) == 0);
  ChildParamList list{nullptr, 0};
  char16_t* names = BuildChildParamList(kActive16, active, &list);
  CloseKey(active);

  const std::size_t nameBytes = hostos::BlockSize(names);
  for (u32 i = 0; i < list.count; ++i) {
    const ChildParam& entry = list.entries[i];
    Check(hostos::BlockSize(entry.data) >= entry.size);
    const auto* at = reinterpret_cast<const std::uint8_t*>(entry.name);
    const auto* base = reinterpret_cast<const std::uint8_t*>(names);
    const bool inBuffer = names != nullptr && at >= base && at < base + nameBytes;
    // Only the entry appended last names a constant of its own.
    Check(inBuffer || (i + 1 == list.count && hostos::ToUtf8(entry.name) == "InterfaceType" &&
                       entry.size == 4 && entry.type == kRegTypeNumber));
  }
  Check(hostos::BlockSize(list.entries) >= (list.count) * sizeof(ChildParam));
  ActivateChild(u"Drivers\\Card\\child", &list);
  FreeChildParamList(&list, names);
  Check(hostos::Heap().liveBlocks == 0);
  Check(hostos::OpenKeyCount() == 0);
  return 0;
}
