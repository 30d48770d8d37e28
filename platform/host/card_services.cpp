// Card Services and the simulated two-function card.
//
//   registration   "pcmcia.dll" is a module of the host loader, re-registered at every Reset and
//                  whenever the configuration changes; absent, or with some names left out
//   entry points   the three the driver calls, with their real parameter lists; the other 23 only
//                  log their name (the driver binds them but never calls them)
//   clients        registrations accepted with distinct handles, or refused with a last error
//   the card       configuration registers by offset (0 unless set), some made to fail
#include "platform/card_services.h"

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {

constexpr char kModuleName[] = "pcmcia.dll";

// The emulation's own status codes. The driver tells only zero from non-zero.
enum : u32 {
  kStatusSuccess = 0,
  kStatusBadArguments = 0x1C,
  kStatusBadHandle = 0x21,
  kStatusGeneralFailure = 0x23,
};

constexpr u32 kDirectionRead = 0;
constexpr u32 kDirectionWrite = 1;

struct CardState {
  CardServicesConfig config;
  std::map<std::uint32_t, std::uint8_t> registers;  // offset -> value; absent reads 0
  std::set<std::uint32_t> failingRegisters;
  std::vector<std::uint64_t> clients;  // registration order
  // Clear of module, key and device handles, so that a mixed-up handle shows in the log.
  std::uint64_t nextClient = 0xC1000;
};

CardState& State() {
  static CardState state;
  return state;
}

bool IsClient(CardClientHandle client) {
  const std::uint64_t value = detail::HandleValue(client);
  for (std::uint64_t known : State().clients) {
    if (known == value) return true;
  }
  return false;
}

CardClientHandle RegisterClient(CardClientCallbackFn callback, CardRegisterParams* params) {
  std::vector<detail::LogArg> args;
  std::string recordHex;  // outlives the call's start, which copies it
  if (params != nullptr) {
    Bytes record(sizeof *params);
    std::memcpy(record.data(), params, sizeof *params);
    recordHex = Hex(record);
    args = {{"attributes", std::uint64_t{params->attributes}},
            {"event_mask", std::uint64_t{params->eventMask}},
            {"client_data", std::uint64_t{params->clientData}},
            {"record", std::string_view(recordHex)}};
  }
  args.emplace_back("callback", detail::ShownCode(reinterpret_cast<const void*>(callback)));
  static const detail::OpId kOp = detail::InternPlatformOp("CardRegisterClient");
  detail::CallScope call(kOp, args);
  if (call.Injected()) return call.ReturnFault<CardClientHandle>();
  CardState& state = State();
  u32 refusal = state.config.refuseRegistration;
  if (refusal == 0 && (callback == nullptr || params == nullptr)) refusal = kErrorInvalidParameter;
  if (refusal != 0) {
    detail::SetLastErrorQuietly(refusal);
    return call.Return<CardClientHandle>(nullptr);
  }
  const std::uint64_t handle = state.nextClient;
  state.nextClient += 0x10;
  state.clients.push_back(handle);
  return call.Return(reinterpret_cast<CardClientHandle>(static_cast<std::uintptr_t>(handle)));
}

u32 DeregisterClient(CardClientHandle client) {
  static const detail::OpId kOp = detail::InternPlatformOp("CardDeregisterClient");
  detail::CallScope call(kOp, {{"client", detail::HandleValue(client)}});
  if (call.Injected()) return call.ReturnFault<u32>();
  auto& clients = State().clients;
  for (auto it = clients.begin(); it != clients.end(); ++it) {
    if (*it == detail::HandleValue(client)) {
      clients.erase(it);
      return call.Return<u32>(kStatusSuccess);
    }
  }
  return call.Return<u32>(kStatusBadHandle);
}

u32 Access(CardClientHandle client, u32 direction, u32 offset, u8* value) {
  if (!IsClient(client)) return kStatusBadHandle;
  if (value == nullptr || (direction != kDirectionRead && direction != kDirectionWrite)) {
    return kStatusBadArguments;
  }
  CardState& state = State();
  if (state.failingRegisters.count(offset) != 0) return kStatusGeneralFailure;
  if (direction == kDirectionRead) {
    auto found = state.registers.find(offset);
    *value = found == state.registers.end() ? 0 : found->second;
  } else {
    state.registers[offset] = *value;
  }
  return kStatusSuccess;
}

u32 AccessConfigurationRegister(CardClientHandle client, CardSocketHandle socket, u32 direction,
                                u32 offset, u8* value) {
  static const detail::OpId kOp = detail::InternPlatformOp("CardAccessConfigurationRegister");
  detail::CallScope call(kOp,
                         {{"client", detail::HandleValue(client)},
                          {"socket", Hex({socket.bytes[0], socket.bytes[1]})},
                          {"direction", std::uint64_t{direction}},
                          {"offset", std::uint64_t{offset}}});
  const u32 status =
      call.Injected() ? static_cast<u32>(call.Fault()) : Access(client, direction, offset, value);
  call.Arg("value", std::uint64_t{value == nullptr ? 0u : *value});
  call.Arg("ok", std::uint64_t{status == kStatusSuccess});
  return call.Return(status);
}

// The entry points the driver never calls: their parameter lists are Card Services' own, so these
// take none and only log that they were reached.
template <std::size_t Slot>
u32 UncalledEntry() {
  static const detail::OpId kOp = detail::InternPlatformOp(ToUtf8(kCardServicesEntryNames[Slot]));
  detail::CallScope call(kOp, {});
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(kStatusSuccess);
}

template <std::size_t... Slots>
std::array<EntryAddress, kCardServicesEntryCount> MakeEntries(std::index_sequence<Slots...>) {
  return {reinterpret_cast<EntryAddress>(&UncalledEntry<Slots>)...};
}

std::array<EntryAddress, kCardServicesEntryCount> Entries() {
  auto entries = MakeEntries(std::make_index_sequence<kCardServicesEntryCount>());
  entries[kSlotCardRegisterClient] = reinterpret_cast<EntryAddress>(&RegisterClient);
  entries[kSlotCardDeregisterClient] = reinterpret_cast<EntryAddress>(&DeregisterClient);
  entries[kSlotCardAccessConfigurationRegister] =
      reinterpret_cast<EntryAddress>(&AccessConfigurationRegister);
  return entries;
}

// Tells the module loader what "pcmcia.dll" is under the current configuration. Its load counts
// survive, so a test can read them across a reconfiguration.
void RegisterModule() {
  const CardServicesConfig& config = State().config;
  if (!config.present) {
    AddAbsentModule(kModuleName);
    return;
  }
  const auto entries = Entries();
  std::map<std::string, EntryAddress> exports;
  for (std::size_t slot = 0; slot < kCardServicesEntryCount; ++slot) {
    std::string name = ToUtf8(kCardServicesEntryNames[slot]);
    bool missing = false;
    for (const std::string& left : config.missingExports) missing = missing || left == name;
    if (!missing) exports.emplace(std::move(name), entries[slot]);
  }
  AddModule(kModuleName, std::move(exports));
}

}  // namespace

namespace detail {
// Runs after ResetModules, which forgot every module: registers "pcmcia.dll" afresh.
void ResetCardServices() {
  State() = CardState{};
  RegisterModule();
}
}  // namespace detail

void SetCardServices(const CardServicesConfig& config) {
  State().config = config;
  RegisterModule();
}

void SetCardRegister(std::uint32_t offset, std::uint8_t value) {
  State().registers[offset] = value;
}

void FailCardRegister(std::uint32_t offset) { State().failingRegisters.insert(offset); }

std::vector<std::uint64_t> RegisteredClients() { return State().clients; }

}  // namespace hostos
