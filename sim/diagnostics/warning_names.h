// The name of each warning vexamf-sim gives, as -Wno-NAME takes it: one constant each, used by the
// place that raises the warning and by the catalogue (catalogue.cpp), so that a name cannot be
// written two ways. Header-only: the registry file reader raises its warnings with them too.
#ifndef VEXAMF_SIM_DIAGNOSTICS_WARNING_NAMES_H
#define VEXAMF_SIM_DIAGNOSTICS_WARNING_NAMES_H

namespace sim::warning {

// What the driver will read (driver_reads.cpp, run_warnings.cpp).
inline constexpr char kValueType[] = "value-type";
inline constexpr char kMisspeltName[] = "misspelt-name";
inline constexpr char kEqualOrder[] = "equal-order";
inline constexpr char kRegenumMissing[] = "regenum-missing";
inline constexpr char kMisplacedValue[] = "misplaced-value";
inline constexpr char kLongName[] = "long-name";
inline constexpr char kLibraryFlags[] = "library-flags";
inline constexpr char kInterfaceTypeMissing[] = "interface-type-missing";
inline constexpr char kActiveValueMissing[] = "active-value-missing";

// The image builder's preprocessor and the registry file reader (sim/input/regfile).
inline constexpr char kIfCase[] = "if-case";
inline constexpr char kDefineOverride[] = "define-override";
inline constexpr char kDefineTwice[] = "define-twice";
inline constexpr char kHashComment[] = "hash-comment";
inline constexpr char kMissingInclude[] = "missing-include";
inline constexpr char kUnresolvedLoc[] = "unresolved-loc";
inline constexpr char kUnparsedLine[] = "unparsed-line";
inline constexpr char kEmptyStringInList[] = "empty-string-in-list";
inline constexpr char kDriverNotInImage[] = "driver-not-in-image";

// The import into the run's registry (run_warnings.cpp).
inline constexpr char kForeignRoot[] = "foreign-root";
inline constexpr char kOverride[] = "override";  // off unless asked for (-Woverride)

}  // namespace sim::warning

#endif  // VEXAMF_SIM_DIAGNOSTICS_WARNING_NAMES_H
