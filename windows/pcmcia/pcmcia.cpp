// Our "pcmcia.dll" for the desktop bench: the 26 Card Services entry points that the driver binds,
// over a simulated two-function card, each call recorded in our COREDLL.dll's log.
//
// The card: configuration registers by offset (0 until set), registers whose access fails, and
// client registration accepted (the k-th registration is client k) or refused with a last-error
// code. The bench sets it up through the Pcmcia* calls before the driver runs.
#include <windows.h>

#include <cstdint>
#include <map>
#include <set>

// windows.h keeps FreeModule as an old name of FreeLibrary; platform.h declares the platform's own.
#undef FreeModule
#include "platform/card_services.h"
#include "windows/outcome/outcome.h"

#include "windows/harness/bench_record.h"

namespace {

constexpr u32 kStatusSuccess = 0;
constexpr u32 kStatusBadHandle = 0x21;       // Card Services' own codes; the driver never looks
constexpr u32 kStatusGeneralFailure = 0x19;  // at them, the log shows ok or failed

struct Card {
  std::map<u32, u8> registers;
  std::set<u32> failing;
  u32 refusal = 0;
  std::uintptr_t registrations = 0;
  std::set<std::uintptr_t> clients;
};

Card& State() {
  static Card card;
  return card;
}

void Record(const std::string& line) { bench::RecordLine(line.c_str()); }

}  // namespace

extern "C" {

// ---- The bench's set-up calls -------------------------------------------------------------------
__declspec(dllexport) void PcmciaRefuseRegistration(u32 lastError) { State().refusal = lastError; }
__declspec(dllexport) void PcmciaSetRegister(u32 offset, u8 value) {
  State().registers[offset] = value;
}
__declspec(dllexport) void PcmciaFailRegister(u32 offset) { State().failing.insert(offset); }

// ---- The two entry points the driver calls ------------------------------------------------------
CardClientHandle CardRegisterClient(CardClientCallbackFn callback, CardRegisterParams* params) {
  (void)callback;
  Card& card = State();
  const std::uintptr_t ordinal = ++card.registrations;
  const u32 refusal = card.refusal != 0 ? card.refusal : (params == nullptr ? 87u : 0u);
  Record(outcome::CardRegister(params == nullptr ? 0 : params->attributes,
                               params == nullptr ? 0 : params->eventMask,
                               params == nullptr ? 0 : params->clientData,
                               refusal != 0 ? 0 : ordinal));
  if (refusal != 0) {
    SetLastError(refusal);  // after the record, which may touch it
    return nullptr;
  }
  card.clients.insert(ordinal);
  return reinterpret_cast<CardClientHandle>(ordinal);
}

u32 CardAccessConfigurationRegister(CardClientHandle client, CardSocketHandle socket,
                                    u32 direction, u32 offset, u8* value) {
  Card& card = State();
  const auto ordinal = reinterpret_cast<std::uintptr_t>(client);
  u32 status = kStatusSuccess;
  if (card.clients.count(ordinal) == 0 || value == nullptr) {
    status = kStatusBadHandle;
  } else if (card.failing.count(offset) != 0) {
    status = kStatusGeneralFailure;
  } else if (direction == 0) {
    auto found = card.registers.find(offset);
    *value = found == card.registers.end() ? 0 : found->second;
  } else {
    card.registers[offset] = *value;
  }
  Record(outcome::CardAccess(ordinal, socket.bytes, direction, offset,
                             value == nullptr ? 0 : *value, status == kStatusSuccess));
  return status;
}

u32 CardDeregisterClient(CardClientHandle client) {
  const auto ordinal = reinterpret_cast<std::uintptr_t>(client);
  Record(outcome::CardDeregister(ordinal));
  return State().clients.erase(ordinal) != 0 ? kStatusSuccess : kStatusBadHandle;
}

// ---- The 23 entry points bound but never called: their parameter lists are Card Services' own,
// so these take none and only record that they were reached. ------------------------------------
#define VEXAMF_UNCALLED(name)                  \
  u32 name(void) {                             \
    Record(outcome::CardOther(#name));         \
    return kStatusSuccess;                     \
  }
VEXAMF_UNCALLED(CardGetFirstTuple)
VEXAMF_UNCALLED(CardGetNextTuple)
VEXAMF_UNCALLED(CardGetTupleData)
VEXAMF_UNCALLED(CardGetParsedTuple)
VEXAMF_UNCALLED(CardRequestExclusive)
VEXAMF_UNCALLED(CardReleaseExclusive)
VEXAMF_UNCALLED(CardRequestSocketMask)
VEXAMF_UNCALLED(CardReleaseSocketMask)
VEXAMF_UNCALLED(CardGetEventMask)
VEXAMF_UNCALLED(CardSetEventMask)
VEXAMF_UNCALLED(CardResetFunction)
VEXAMF_UNCALLED(CardRequestWindow)
VEXAMF_UNCALLED(CardReleaseWindow)
VEXAMF_UNCALLED(CardModifyWindow)
VEXAMF_UNCALLED(CardMapWindow)
VEXAMF_UNCALLED(CardGetStatus)
VEXAMF_UNCALLED(CardRequestIRQ)
VEXAMF_UNCALLED(CardReleaseIRQ)
VEXAMF_UNCALLED(CardRequestConfiguration)
VEXAMF_UNCALLED(CardReleaseConfiguration)
VEXAMF_UNCALLED(CardPowerOn)
VEXAMF_UNCALLED(CardPowerOff)
VEXAMF_UNCALLED(CardModifyConfiguration)
#undef VEXAMF_UNCALLED

}  // extern "C"
