/*
 * Keeps one fixed table of the operations the simulated platform offers: for each, whether it is
 * logged, whether it can be made to fail and with what value, and what kind of result it gives.
 * Operations hands out the whole table, while FindOperation finds one row by name through an index
 * that points into it. InternPlatformOp puts a name through that lookup before interning it, so
 * the names the entry functions log under are checked against the table. The rows are not changed
 * once built, which keeps the index's pointers good.
 */
#include "platform/host/operations.h"

#include <string>

#include <string_view>
#include <unordered_map>

#include "platform/host/host_internal.h"
#include "platform/vocabulary.h"

namespace hostos {
namespace {

// Registry failures are error codes: file not found for an open, a general failure for a read,
// an invalid handle for a close. Handles and addresses fail as null; where 0 means success
// (a block freed, a wait done), failure is non-zero.
constexpr bool kLogs = true;     // logged
constexpr bool kFails = true;    // faultable
constexpr bool kCard = true;     // a Card Services entry
constexpr bool kHandle = true;   // returns a handle
constexpr bool kCode = true;     // returns a registry result
// The false of every flag column. The five names above are all plain true, so the compiler accepts
// one in another's column: kCode written in the handle column would mark a handle.
constexpr bool kNo = false;
constexpr std::uint64_t kNotFound = kErrorFileNotFound;
constexpr std::uint64_t kFailure = kErrorGeneralFailure;
constexpr std::uint64_t kBadHandle = kErrorInvalidHandle;
// Used by LastErrorCode alone. Its row still has kNo in the code column, as the error code is the
// value it hands back, not the outcome of a registry call.
constexpr std::uint64_t kDenied = kErrorAccessDenied;

// The addresses the driver uses as such: a fault can only give 0 for these.
constexpr std::string_view kBlock = "the block the driver writes";
// Of the rows that return handles, only AllocBlock and FindEntry fill the address column;
// LoadModule, for one, leaves it empty.
constexpr std::string_view kEntry = "the entry the driver calls";

// clang-format off
const std::vector<Operation> kOperations = {
    // name                             logs   fails   card   failure     handle   code   address
    {"RegOpenKeyEx",                    kLogs, kFails, kNo,   kNotFound,  kNo,     kCode, ""},
    {"RegQueryValueEx",                 kLogs, kFails, kNo,   kFailure,   kNo,     kCode, ""},
    {"CloseKey",                        kLogs, kFails, kNo,   kBadHandle, kNo,     kCode, ""},
    {"EnumSubkey",                      kLogs, kFails, kNo,   kFailure,   kNo,     kCode, ""},
    {"QueryKeyInfo",                    kLogs, kFails, kNo,   kFailure,   kNo,     kCode, ""},
    {"AllocBlock",                      kLogs, kFails, kNo,   0,          kHandle, kNo,   kBlock},
    {"FreeBlock",                       kLogs, kFails, kNo,   1,          kNo,     kNo,   ""},
    {"Utf16Length",                     kNo,   kNo,    kNo,   0,          kNo,     kNo,   ""},
    {"Utf16Copy",                       kNo,   kNo,    kNo,   0,          kNo,     kNo,   ""},
    {"LoadModule",                      kLogs, kFails, kNo,   0,          kHandle, kNo,   ""},
    {"LoadDriverModule",                kLogs, kFails, kNo,   0,          kHandle, kNo,   ""},
    {"FindEntry",                       kLogs, kFails, kNo,   0,          kHandle, kNo,   kEntry},
    {"FreeModule",                      kLogs, kFails, kNo,   0,          kNo,     kNo,   ""},
    {"StartDevice",                     kLogs, kFails, kNo,   0,          kHandle, kNo,   ""},
    {"StartDeviceWithParams",           kLogs, kFails, kNo,   0,          kHandle, kNo,   ""},
    {"StopDevice",                      kLogs, kFails, kNo,   0,          kNo,     kNo,   ""},
    {"OpenOwnDriverKey",                kLogs, kFails, kNo,   0,          kHandle, kNo,   ""},
    {"WaitMs",                          kLogs, kFails, kNo,   1,          kNo,     kNo,   ""},
    // Access denied: what a refused registration may leave.
    {"LastErrorCode",                   kLogs, kFails, kNo,   kDenied,    kNo,     kNo,   ""},
    // It logs an injected result but has none to give.
    {"DebugPrint",                      kLogs, kNo,    kNo,   0,          kNo,     kNo,   ""},
    {"DropThreadNotifications",         kLogs, kFails, kNo,   0,          kNo,     kNo,   ""},
    // Card Services: a refused registration gives no client; the others fail with a status.
    {"CardRegisterClient",              kLogs, kFails, kCard, 0,          kHandle, kNo,   ""},
    {"CardDeregisterClient",            kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetFirstTuple",               kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetNextTuple",                kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetTupleData",                kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetParsedTuple",              kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardRequestExclusive",            kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardReleaseExclusive",            kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardRequestSocketMask",           kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardReleaseSocketMask",           kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetEventMask",                kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardSetEventMask",                kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardResetFunction",               kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardRequestWindow",               kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardReleaseWindow",               kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardModifyWindow",                kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardMapWindow",                   kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardGetStatus",                   kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardRequestIRQ",                  kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardReleaseIRQ",                  kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardRequestConfiguration",        kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardReleaseConfiguration",        kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardAccessConfigurationRegister", kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardPowerOn",                     kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardPowerOff",                    kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
    {"CardModifyConfiguration",         kLogs, kFails, kCard, 1,          kNo,     kNo,   ""},
};
// clang-format on

}  // namespace

// A reference to the table itself, in row order. The vector is filled by this file's own static
// initialisation, so an initialiser in another file must not count on its rows.
const std::vector<Operation>& Operations() { return kOperations; }

// The match is exact, case included: "CloseKey" gives its row, "closekey" gives null.
const Operation* FindOperation(std::string_view name) {
  // Built on the first call and kept for the rest of the run. That call must come after
  // kOperations is filled, or the index would stay empty and every later lookup would give null.
  static const std::unordered_map<std::string_view, const Operation*> byName = [] {
    std::unordered_map<std::string_view, const Operation*> out;
    // The row is taken by reference because its address is stored; a copy would leave the pointer
    // dangling. emplace keeps the first of two rows with one name, so a second could be listed but
    // not found.
    for (const Operation& row : kOperations) out.emplace(row.name, &row);
    return out;
  }();
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

namespace detail {

// The entry functions call this to initialise a function-local static, so the check costs one
// lookup per function and a bad name shows at that function's first call, not at start-up.
OpId InternPlatformOp(std::string_view name) {
  const Operation* row = FindOperation(name);
  // Having a row is not enough: "Utf16Length" is found, but its logged flag is false, so it ends
  // in the violation just as an unknown name does.
  if (row == nullptr || !row->logged) {
    Violation("'" + std::string(name) + "' is logged but has no row in the table of operations");
  }
  // Only the name is passed on, so the place of a row in the table has no part in the id.
  return InternOp(name);
}

}  // namespace detail
}  // namespace hostos
