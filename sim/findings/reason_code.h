// Why a subkey did not start, as a code that scripts can rely on. The report words each reason
// for people ("Flags 0x4", "library not found: x.dll (LoadDriverModule)"); the code beside it
// names the kind of reason and stays the same whatever the details.
//
// To add a reason: a row in kReasonCodes (its code is the JSON "reason" of a "not_started" entry
// and must be listed in sim/report/report.schema.json, which a test checks), and the enumerator.
#ifndef VEXAMF_SIM_FINDINGS_REASON_CODE_H
#define VEXAMF_SIM_FINDINGS_REASON_CODE_H

#include <cstddef>
#include <iterator>

namespace sim {

enum class ReasonCode {
  OpenFailed,         // the subkey could not be opened
  EnumerateFailed,    // its enumeration failed (not for a long name)
  NameTooLong,        // its name does not fit the loader's buffer
  NotEnumerated,      // the load ended before it was enumerated
  NoPassAtOrder,      // no pass of the loader was made at its "Order"
  NotActivated,       // a subkey at its level that was neither started nor handed to a library
  StartFailed,        // the device start gave handle 0
  NoDll,              // a library child without "Dll"
  DllTooLong,         // "Dll" does not fit the loader's buffer
  DllReadFailed,      // "Dll" could not be read
  DllUnterminated,    // "Dll" has no NUL within the loader's buffer
  DllNotUsed,         // "Dll" was read, and the loader went no further
  FlagsNotLoaded,     // "Flags" asks for the child not to be loaded (0x4)
  FlagsUnread,        // skipped after reading "Flags", whose value could not be read back
  LibraryNotFound,    // no library of that name
  LibraryLoadFailed,  // loading the library failed (an injected fault)
  NoExport,           // the library lacks the entry point
  EntryNotCalled,     // the library loaded and its entry was found, yet not called
  LibraryNotInImage,  // the image given lists no library of that name
  InitFailed,         // a device child's init entry returned 0
  BadPrefix,          // "Prefix" is not three characters: the device manager names no device
  BadIndex,           // "Index" is not a dword from 0 to 9
  NameInUse,          // the device name is held by the board or another device
  NoFreeIndex,        // no "Index", and every index of the prefix is taken
  ReleasedAfterInit,  // "Flags" 0x1: the library was released once init returned; no device kept
};

struct ReasonCodeRow {
  ReasonCode code;
  const char* name;  // the JSON code: lowercase words joined by '_'
};

inline constexpr ReasonCodeRow kReasonCodes[] = {
    {ReasonCode::OpenFailed, "open_failed"},
    {ReasonCode::EnumerateFailed, "enumerate_failed"},
    {ReasonCode::NameTooLong, "name_too_long"},
    {ReasonCode::NotEnumerated, "not_enumerated"},
    {ReasonCode::NoPassAtOrder, "no_pass_at_order"},
    {ReasonCode::NotActivated, "not_activated"},
    {ReasonCode::StartFailed, "start_failed"},
    {ReasonCode::NoDll, "no_dll"},
    {ReasonCode::DllTooLong, "dll_too_long"},
    {ReasonCode::DllReadFailed, "dll_read_failed"},
    {ReasonCode::DllUnterminated, "dll_unterminated"},
    {ReasonCode::DllNotUsed, "dll_not_used"},
    {ReasonCode::FlagsNotLoaded, "flags_not_loaded"},
    {ReasonCode::FlagsUnread, "flags_unread"},
    {ReasonCode::LibraryNotFound, "library_not_found"},
    {ReasonCode::LibraryLoadFailed, "library_load_failed"},
    {ReasonCode::NoExport, "no_export"},
    {ReasonCode::EntryNotCalled, "entry_not_called"},
    {ReasonCode::LibraryNotInImage, "library_not_in_image"},
    {ReasonCode::InitFailed, "init_failed"},
    {ReasonCode::BadPrefix, "bad_prefix"},
    {ReasonCode::BadIndex, "bad_index"},
    {ReasonCode::NameInUse, "name_in_use"},
    {ReasonCode::NoFreeIndex, "no_free_index"},
    {ReasonCode::ReleasedAfterInit, "released_after_init"},
};

inline const char* ReasonCodeName(ReasonCode code) {
  for (const ReasonCodeRow& row : kReasonCodes) {
    if (row.code == code) return row.name;
  }
  return "unknown";
}

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_REASON_CODE_H
