// libFuzzer target for the ordered loader: registries built from the input (names up to and past
// 16 units, any bytes for "Order", "Entry", "Dll" and "Flags"), and the registry changed from
// inside each activate operation and each child entry. Whatever the input, the load records no
// more activations than the key had subkeys, writes nothing outside its blocks or its path buffer
// (the heap canaries and ASan watch), and leaves no block or key behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "driver/exports.h"
#include "platform/host/host_os.h"

namespace {

constexpr char kKey[] = "Drivers\\Fuzz";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

FuzzedDataProvider* input = nullptr;
std::size_t activations = 0;

std::string Name(FuzzedDataProvider& data) {
  std::string name = data.ConsumeRandomLengthString(20);
  for (char& c : name) {
    if (c == '\\' || c == '\0') c = '_';
  }
  return name.empty() ? "k" : name;
}

// One change to the key while the load runs: a new subkey, one removed, one renamed.
void ChangeRegistry() {
  if (input == nullptr || input->remaining_bytes() == 0) return;
  const std::vector<std::string> names = hostos::SubkeyNames(kKey);
  switch (input->ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      hostos::SetNumber(std::string(kKey) + "\\" + Name(*input), "Order",
                        input->ConsumeIntegral<std::uint32_t>());
      break;
    case 1:
      if (!names.empty()) {
        hostos::DeleteKey(std::string(kKey) + "\\" +
                          names[input->ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]);
      }
      break;
    case 2:
      if (!names.empty()) {
        hostos::RenameKey(
            std::string(kKey) + "\\" +
                names[input->ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)],
            Name(*input));
      }
      break;
    default:
      break;
  }
}

DeviceHandle Activate(const char16_t* keyPath, void* paramList) {
  Check(paramList == nullptr);
  Check(keyPath != nullptr);
  ++activations;
  ChangeRegistry();
  return reinterpret_cast<DeviceHandle>(static_cast<std::uintptr_t>(activations));
}

u32 Deactivate(DeviceHandle) { return 1; }

void WriteValue(FuzzedDataProvider& data, const std::string& key, const char* name) {
  if (!data.ConsumeBool()) return;
  const std::string bytes = data.ConsumeRandomLengthString(140);
  hostos::SetValue(key, name, data.ConsumeIntegral<std::uint8_t>(),
                   hostos::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  hostos::Reset();
  hostos::AddModule("m.dll",
                    {{"E", reinterpret_cast<EntryAddress>(hostos::RecordingEntry("m.dll", "E"))}});
  hostos::CreateKey(kKey);
  const std::size_t subkeys = data.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < subkeys; ++i) {
    const std::string key = std::string(kKey) + "\\" + Name(data);
    hostos::CreateKey(key);
    WriteValue(data, key, "Order");
    WriteValue(data, key, "Entry");
    WriteValue(data, key, "Dll");
    WriteValue(data, key, "Flags");
  }
  const std::size_t atStart = hostos::SubkeyNames(kKey).size();
  activations = 0;
  input = &data;
  hostos::SetEntryHook(
      [](const std::string&, const std::string&, const std::string&) { ChangeRegistry(); });

  ActivationList* list =
      Enum(nullptr, u"Drivers\\Fuzz", Activate, data.ConsumeBool() ? Deactivate : nullptr);
  Check(list != nullptr);
  Check(list->count == activations);
  Check(activations <= atStart);
  Deinit(list);

  input = nullptr;
  hostos::SetEntryHook(nullptr);
  Check(hostos::Heap().liveBlocks == 0);
  Check(hostos::OpenKeyCount() == 0);
  return 0;
}
