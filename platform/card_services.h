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
VEXAMF_STATIC_ASSERT(sizeof(CardRegisterParams) == 8, card_services_reads_8_bytes);
VEXAMF_STATIC_ASSERT(sizeof(CardSocketHandle) == 2, the_socket_is_two_bytes);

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

const u32 kCardServicesEntryCount = 26;

// The entry points of "pcmcia.dll" the driver binds, in the order of its table's slots. A constant
// of each file that includes this header.
const Utf16Char* const kCardServicesEntryNames[kCardServicesEntryCount] = {
    UTF16("CardRegisterClient"),
    UTF16("CardDeregisterClient"),
    UTF16("CardGetFirstTuple"),
    UTF16("CardGetNextTuple"),
    UTF16("CardGetTupleData"),
    UTF16("CardGetParsedTuple"),
    UTF16("CardRequestExclusive"),
    UTF16("CardReleaseExclusive"),
    UTF16("CardRequestSocketMask"),
    UTF16("CardReleaseSocketMask"),
    UTF16("CardGetEventMask"),
    UTF16("CardSetEventMask"),
    UTF16("CardResetFunction"),
    UTF16("CardRequestWindow"),
    UTF16("CardReleaseWindow"),
    UTF16("CardModifyWindow"),
    UTF16("CardMapWindow"),
    UTF16("CardGetStatus"),
    UTF16("CardRequestIRQ"),
    UTF16("CardReleaseIRQ"),
    UTF16("CardRequestConfiguration"),
    UTF16("CardReleaseConfiguration"),
    UTF16("CardAccessConfigurationRegister"),
    UTF16("CardPowerOn"),
    UTF16("CardPowerOff"),
    UTF16("CardModifyConfiguration"),
};

const u32 kSlotCardRegisterClient = 0;
const u32 kSlotCardDeregisterClient = 1;
const u32 kSlotCardAccessConfigurationRegister = 22;

#endif  // VEXAMF_PLATFORM_CARD_SERVICES_H
