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
constexpr u32 kOptionRegister = 0;
constexpr u32 kIoBase0Register = 5;
constexpr u32 kIoBase1Register = 6;
constexpr u32 kFunction1 = 16;

struct ConfigRegister {
  u32 offset;
  const char16_t* text;  // traced with the register's value
};

constexpr ConfigRegister kRegisters[] = {
    {kOptionRegister, u"COR_FN0:bData:%02x\r\n"},
    {kIoBase0Register, u"IOBASE0_FN0:bData:%02x\r\n"},
    {kIoBase1Register, u"IOBASE1_FN0:bData:%02x\r\n"},
    {kFunction1 + kOptionRegister, u"COR_FN1:bData:%02x\r\n"},
    {kFunction1 + kIoBase0Register, u"IOBASE0_FN1:bData:%02x\r\n"},
    {kFunction1 + kIoBase1Register, u"IOBASE1_FN1:bData:%02x\r\n"},
};

constexpr u32 kDirectionRead = 0;

constexpr u16 kRegisterAttributes = 0x001C;
constexpr u16 kAllEvents = 0xFFFF;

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
  for (const ConfigRegister& reg : kRegisters) {
    ReadRegister(client, socket, reg.offset, &bData);
    TracePrint(trace, reg.text, static_cast<int>(bData));
  }
}

void ProbeCard(TraceHandle trace, const char16_t* activeKeyPath) {
  CardSocketHandle socket = {{0, 0}};
  if (!GetCardHandle(activeKeyPath, &socket)) {
    TracePrint(trace, u"GetCardHandle():\r\n");
    return;
  }
  ModuleHandle cardServices = nullptr;
  if (!InitCardServices(&cardServices)) {
    TracePrint(trace, u"InitCardServices():\r\n");
    return;
  }
  CardRegisterParams params;
  params.attributes = kRegisterAttributes;
  params.eventMask = kAllEvents;
  params.clientData = 0;
  CardClientHandle client = RegisterClient(&params);
  if (client == nullptr) {
    // Read before anything else can overwrite the thread's last error.
    const u32 reason = LastErrorCode();
    TracePrint(trace, u"vexaconfig: RegisterClient - failed (%d)\r\n", static_cast<int>(reason));
  } else {
    TraceRegisters(trace, client, socket);
    DeregisterClient(client);
  }
  ReleaseCardServices(cardServices);
}

}  // namespace

void RunConfigProbe(const char16_t* activeKeyPath) {
  // The sink is empty: the handle stays 0 and no file is created.
  TraceHandle trace = 0;
  TraceOpen(&trace, u"\\Temp\\MfLog.txt");
  // Init runs as soon as the card is inserted; the wait comes before anything else so that the
  // socket and the card's configuration registers have settled before they are looked at.
  WaitMs(1000);
  TracePrint(trace, u"++vexaconfig:\r\n");
  ProbeCard(trace, activeKeyPath);
  TracePrint(trace, u"--vexaconfig:\r\n");
  TraceClose(trace);
}
