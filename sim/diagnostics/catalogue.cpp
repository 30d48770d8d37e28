/*
 * Keeps one table of warning names with their summaries and answers questions about it. The name
 * check and the usage list both walk that table, so a new row reaches both without another edit.
 * Which warnings start switched off is not a column of the table: two functions state it
 * separately. Nothing changes once the table is built, so the calls may come in any order.
 */
#include "sim/diagnostics/catalogue.h"

#include "sim/diagnostics/warning_names.h"
#include "sim/text/join.h"

namespace sim {

const std::vector<WarningKind>& WarningCatalogue() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference. Row order is also the order WarningNames lists.
  static const std::vector<WarningKind> kinds = {
      // What the driver will read (sim/diagnostics/driver_reads.cpp).
      {warning::kValueType, "a value whose type changes what the driver makes of it"},
      {warning::kMisspeltName, "a value name one edit away from one the driver reads"},
      {warning::kEqualOrder, "siblings with the same \"Order\""},
      {warning::kRegenumMissing, "a name in \"RegenumParms\" with no value in the active key"},
      {warning::kMisplacedValue,
       "\"RegenumParms\" in the device key, \"InterfaceType\" in the active key"},
      {warning::kLongName, "a subkey name over 15 characters"},
      {warning::kLibraryFlags, "\"Flags\" bits without meaning for a library child"},
      {warning::kInterfaceTypeMissing,
       "a device key without \"InterfaceType\": every device child gets 0xffffffff"},
      {warning::kActiveValueMissing,
       "insert: a value the driver reads from the active key that nothing puts there"},
      // The image builder's preprocessor and the registry file reader (sim/regfile).
      {warning::kIfCase, "an IF name that matches a define only when case is ignored"},
      {warning::kDefineOverride, "a #define that overrides a -D"},
      {warning::kDefineTwice, "a name defined twice with different texts"},
      {warning::kHashComment, "a '#' line read as a comment in a file with a desktop header"},
      {warning::kMissingInclude,
       "an #include whose file is not there (or names an undefined $(NAME))"},
      {warning::kUnresolvedLoc, "a LOC_ token with no string in the locale's string files"},
      {warning::kUnparsedLine,
       "a line that is no key, value or comment (a ruled heading), passed over"},
      {warning::kForeignRoot,
       "a key the run would read, but under a root other than the local machine"},
      {warning::kOverride,
       "a value set in one file and set again in a later one (off unless -Woverride)"},
      {warning::kDriverNotInImage, "an image (--image) that does not list vexamf.dll"},
      {warning::kEmptyStringInList, "an empty string inside multi_sz, where readers stop"},
  };
  return kinds;
}

bool IsWarningName(std::string_view name) {
  for (const WarningKind& kind : WarningCatalogue()) {
    // Compares characters, not pointers, over the whole name and with regard to case: a prefix of
    // a name does not match.
    if (name == kind.name) return true;
  }
  return false;
}

// Must agree with WarningsOffUnlessAsked: another warning of this kind has to go into both. An
// unknown name gives false, just as a warning that is on does.
bool IsOffUnlessAsked(std::string_view name) { return name == warning::kOverride; }

// Each call builds a new set, so a caller can add or erase names without affecting later calls.
std::set<std::string> WarningsOffUnlessAsked() { return {warning::kOverride}; }

std::string WarningNames() {
  std::vector<std::string_view> names;
  // The views copy no text; they stay valid because the table outlives this vector.
  for (const WarningKind& kind : WarningCatalogue()) names.push_back(kind.name);
  return Join(names);
}

}  // namespace sim
