#include "platform/host/operations.h"

#include <string>

#include <string_view>
#include <unordered_map>

#include "platform/host/host_internal.h"

namespace hostos {
namespace {

// Registry failures are error codes: 2 (file not found) for an open, 31 (general failure) for a
// read, 6 (invalid handle) for a close. Handles and addresses fail as null; where 0 means success
// (a block freed, a wait done), failure is non-zero.
constexpr bool kLogged = true;
constexpr bool kFaultable = true;
constexpr bool kHandle = true;
constexpr bool kRegistry = true;
constexpr bool kCard = true;
constexpr bool kNo = false;

// The addresses the driver uses as such: a fault can only give 0 for these.
constexpr std::string_view kBlock = "the block the driver writes";
constexpr std::string_view kEntry = "the entry the driver calls";

// clang-format off
const std::vector<Operation> kOperations = {
    // name                             logged   faultable   card   fail handle  registry   address
    {"RegOpenKeyEx",                    kLogged, kFaultable, kNo,   2,  kNo,     kRegistry, ""},
    {"RegQueryValueEx",                 kLogged, kFaultable, kNo,   31, kNo,     kRegistry, ""},
    {"CloseKey",                        kLogged, kFaultable, kNo,   6,  kNo,     kRegistry, ""},
    {"EnumSubkey",                      kLogged, kFaultable, kNo,   31, kNo,     kRegistry, ""},
    {"QueryKeyInfo",                    kLogged, kFaultable, kNo,   31, kNo,     kRegistry, ""},
    {"AllocBlock",                      kLogged, kFaultable, kNo,   0,  kHandle, kNo,       kBlock},
    {"FreeBlock",                       kLogged, kFaultable, kNo,   1,  kNo,     kNo,       ""},
    {"Utf16Length",                     kNo,     kNo,        kNo,   0,  kNo,     kNo,       ""},
    {"Utf16Copy",                       kNo,     kNo,        kNo,   0,  kNo,     kNo,       ""},
    {"LoadModule",                      kLogged, kFaultable, kNo,   0,  kHandle, kNo,       ""},
    {"LoadDriverModule",                kLogged, kFaultable, kNo,   0,  kHandle, kNo,       ""},
    {"FindEntry",                       kLogged, kFaultable, kNo,   0,  kHandle, kNo,       kEntry},
    {"FreeModule",                      kLogged, kFaultable, kNo,   0,  kNo,     kNo,       ""},
    {"StartDevice",                     kLogged, kFaultable, kNo,   0,  kHandle, kNo,       ""},
    {"StartDeviceWithParams",           kLogged, kFaultable, kNo,   0,  kHandle, kNo,       ""},
    {"StopDevice",                      kLogged, kFaultable, kNo,   0,  kNo,     kNo,       ""},
    {"OpenOwnDriverKey",                kLogged, kFaultable, kNo,   0,  kHandle, kNo,       ""},
    {"WaitMs",                          kLogged, kFaultable, kNo,   1,  kNo,     kNo,       ""},
    // 5 (access denied): what a refused registration may leave.
    {"LastErrorCode",                   kLogged, kFaultable, kNo,   5,  kNo,     kNo,       ""},
    // It logs an injected result but has none to give.
    {"DebugPrint",                      kLogged, kNo,        kNo,   0,  kNo,     kNo,       ""},
    {"DropThreadNotifications",         kLogged, kFaultable, kNo,   0,  kNo,     kNo,       ""},
    // Card Services: a refused registration gives no client; the others fail with a status.
    {"CardRegisterClient",              kLogged, kFaultable, kCard, 0,  kHandle, kNo,       ""},
    {"CardDeregisterClient",            kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetFirstTuple",               kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetNextTuple",                kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetTupleData",                kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetParsedTuple",              kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardRequestExclusive",            kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardReleaseExclusive",            kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardRequestSocketMask",           kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardReleaseSocketMask",           kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetEventMask",                kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardSetEventMask",                kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardResetFunction",               kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardRequestWindow",               kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardReleaseWindow",               kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardModifyWindow",                kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardMapWindow",                   kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardGetStatus",                   kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardRequestIRQ",                  kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardReleaseIRQ",                  kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardRequestConfiguration",        kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardReleaseConfiguration",        kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardAccessConfigurationRegister", kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardPowerOn",                     kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardPowerOff",                    kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
    {"CardModifyConfiguration",         kLogged, kFaultable, kCard, 1,  kNo,     kNo,       ""},
};
// clang-format on

}  // namespace

const std::vector<Operation>& Operations() { return kOperations; }

const Operation* FindOperation(std::string_view name) {
  static const std::unordered_map<std::string_view, const Operation*> byName = [] {
    std::unordered_map<std::string_view, const Operation*> out;
    for (const Operation& row : kOperations) out.emplace(row.name, &row);
    return out;
  }();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

namespace detail {

OpId InternPlatformOp(std::string_view name) {
  const Operation* row = FindOperation(name);
  if (row == nullptr || !row->logged) {
    Violation("'" + std::string(name) + "' is logged but has no row in the table of operations");
  }
  return InternOp(name);
}

}  // namespace detail
}  // namespace hostos
