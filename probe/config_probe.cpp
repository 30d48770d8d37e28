// The configuration register probe and its trace.
//
// Every run starts from nothing and gives back everything it took, in reverse order, on the one
// way out of ProbeCard: the client registration before the Card Services load, so that Card
// Services can no longer call CardClientCallback once this library may be unloaded, and nothing
// calls through the table once the load is released.
#include "probe/config_probe.h"

#include "probe/card_services_binding.h"
#include "probe/card_socket.h"
#include "probe/trace.h"

namespace {

// Each function's configuration registers, in Card Services' offset units; function 1's follow
// function 0's at a fixed distance and are reached through the same socket.
const u32 kOptionRegister = 0;
const u32 kIoBase0Register = 5;
const u32 kIoBase1Register = 6;
const u32 kFunction1 = 16;

struct ConfigRegister {
  u32 offset;
  const Utf16Char* text;  // traced with the register's value
};

const ConfigRegister kRegisters[] = {
    {kOptionRegister, UTF16("COR_FN0:bData:%02x\r\n")},
    {kIoBase0Register, UTF16("IOBASE0_FN0:bData:%02x\r\n")},
    {kIoBase1Register, UTF16("IOBASE1_FN0:bData:%02x\r\n")},
    {kFunction1 + kOptionRegister, UTF16("COR_FN1:bData:%02x\r\n")},
    {kFunction1 + kIoBase0Register, UTF16("IOBASE0_FN1:bData:%02x\r\n")},
    {kFunction1 + kIoBase1Register, UTF16("IOBASE1_FN1:bData:%02x\r\n")},
};

const u32 kDirectionRead = 0;

const u16 kRegisterAttributes = 0x001C;
const u16 kAllEvents = 0xFFFF;

CardClientHandle RegisterClient(CardRegisterParams* params) {
  return reinterpret_cast<CardRegisterClientFn>(CardServicesTable[kSlotCardRegisterClient])(
      CardClientCallback, params);
}

void DeregisterClient(CardClientHandle client) {
  reinterpret_cast<CardDeregisterClientFn>(CardServicesTable[kSlotCardDeregisterClient])(client);
}

// The access's status is not examined: a failed read leaves bData as it was, and that is traced.
void ReadRegister(CardClientHandle client, CardSocketHandle socket, u32 offset, u8* bData) {
  reinterpret_cast<CardAccessConfigurationRegisterFn>(
      CardServicesTable[kSlotCardAccessConfigurationRegister])(client, socket, kDirectionRead,
                                                               offset, bData);
}

void TraceRegisters(TraceHandle trace, CardClientHandle client, CardSocketHandle socket) {
  // Starts at 0 so that a failed first read traces a defined number; one byte serves all six
  // reads, so a later failed read traces the value before it.
  u8 bData = 0;
  for (u32 r = 0; r < sizeof kRegisters / sizeof kRegisters[0]; ++r) {
    const ConfigRegister& reg = kRegisters[r];
    ReadRegister(client, socket, reg.offset, &bData);
    TracePrint(trace, reg.text, static_cast<int>(bData));
  }
}

void ProbeCard(TraceHandle trace, const Utf16Char* activeKeyPath) {
  CardSocketHandle socket = {{0, 0}};
  if (!GetCardHandle(activeKeyPath, &socket)) {
    TracePrint(trace, UTF16("GetCardHandle():\r\n"));
    return;
  }
  ModuleHandle cardServices = NULL;
  if (!InitCardServices(&cardServices)) {
    TracePrint(trace, UTF16("InitCardServices():\r\n"));
    return;
  }
  CardRegisterParams params;
  params.attributes = kRegisterAttributes;
  params.eventMask = kAllEvents;
  params.clientData = 0;
  CardClientHandle client = RegisterClient(&params);
  if (client == NULL) {
    // Read before anything else can overwrite the thread's last error.
    const u32 reason = LastErrorCode();
    TracePrint(trace, UTF16("vexaconfig: RegisterClient - failed (%d)\r\n"),
               static_cast<int>(reason));
  } else {
    TraceRegisters(trace, client, socket);
    DeregisterClient(client);
  }
  ReleaseCardServices(cardServices);
}

}  // namespace

void RunConfigProbe(const Utf16Char* activeKeyPath) {
  // The sink is empty: the handle stays 0 and no file is created.
  TraceHandle trace = 0;
  TraceOpen(&trace, UTF16("\\Temp\\MfLog.txt"));
  // Init runs as soon as the card is inserted; the wait comes before anything else so that the
  // socket and the card's configuration registers have settled before they are looked at.
  WaitMs(1000);
  TracePrint(trace, UTF16("++vexaconfig:\r\n"));
  ProbeCard(trace, activeKeyPath);
  TracePrint(trace, UTF16("--vexaconfig:\r\n"));
  TraceClose(trace);
}
