// PC Card Services as the driver calls it: loaded at run time from "pcmcia.dll" and bound by
// entry-point name. The records and call types here are Card Services' own.
#ifndef VEXAMF_PLATFORM_CARD_SERVICES_H
#define VEXAMF_PLATFORM_CARD_SERVICES_H

#include "platform/platform.h"

// The card's socket: two bytes, in the order the registry stores them, handed on by value. Nobody
// but Card Services looks inside.
struct CardSocketHandle {
  u8 bytes[2];
};

// The client-registration record, 8 bytes: in memory 1C 00 FF FF 00 00 00 00 for the probe.
struct CardRegisterParams {
  u16 attributes;
  u16 eventMask;
  u32 clientData;
};
static_assert(sizeof(CardRegisterParams) == 8, "Card Services reads 8 bytes");
static_assert(sizeof(CardSocketHandle) == 2, "the socket is two bytes");

typedef struct CardClient* CardClientHandle;  // 0 when a registration was refused

// Card Services calls a registered client with an event code, the socket and the event's
// parameters.
typedef u32 (*CardClientCallbackFn)(u32 eventCode, CardSocketHandle socket, void* eventParams);

typedef CardClientHandle (*CardRegisterClientFn)(CardClientCallbackFn callback,
                                                  CardRegisterParams* params);
typedef u32 (*CardDeregisterClientFn)(CardClientHandle client);
// direction 0 reads the register at offset into *value; 1 writes *value to it.
typedef u32 (*CardAccessConfigurationRegisterFn)(CardClientHandle client, CardSocketHandle socket,
                                                 u32 direction, u32 offset, u8* value);

enum : u32 { kCardServicesEntryCount = 26 };

// The entry points of "pcmcia.dll" the driver binds, in the order of its table's slots.
inline constexpr const char16_t* kCardServicesEntryNames[kCardServicesEntryCount] = {
    u"CardRegisterClient",      u"CardDeregisterClient",     u"CardGetFirstTuple",
    u"CardGetNextTuple",        u"CardGetTupleData",         u"CardGetParsedTuple",
    u"CardRequestExclusive",    u"CardReleaseExclusive",     u"CardRequestSocketMask",
    u"CardReleaseSocketMask",   u"CardGetEventMask",         u"CardSetEventMask",
    u"CardResetFunction",       u"CardRequestWindow",        u"CardReleaseWindow",
    u"CardModifyWindow",        u"CardMapWindow",            u"CardGetStatus",
    u"CardRequestIRQ",          u"CardReleaseIRQ",           u"CardRequestConfiguration",
    u"CardReleaseConfiguration", u"CardAccessConfigurationRegister", u"CardPowerOn",
    u"CardPowerOff",            u"CardModifyConfiguration",
};

enum : u32 {
  kSlotCardRegisterClient = 0,
  kSlotCardDeregisterClient = 1,
  kSlotCardAccessConfigurationRegister = 22,
};

#endif  // VEXAMF_PLATFORM_CARD_SERVICES_H
