#include "sim/diagnostics/catalogue.h"

#include "sim/text/join.h"

namespace sim {

const std::vector<WarningKind>& WarningCatalogue() {
  static const std::vector<WarningKind> kinds = {
      // What the driver will read (sim/diagnostics/driver_reads.cpp).
      {"value-type", "a value whose type changes what the driver makes of it"},
      {"misspelt-name", "a value name one edit away from one the driver reads"},
      {"equal-order", "siblings with the same \"Order\""},
      {"regenum-missing", "a name in \"RegenumParms\" with no value in the active key"},
      {"misplaced-value",
       "\"RegenumParms\" in the device key, \"InterfaceType\" in the active key"},
      {"long-name", "a subkey name over 15 characters"},
      {"library-flags", "\"Flags\" bits without meaning for a library child"},
      {"interface-type-missing",
       "a device key without \"InterfaceType\": every device child gets 0xffffffff"},
      {"active-value-missing",
       "insert: a value the driver reads from the active key that nothing puts there"},
      // The image builder's preprocessor and the registry file reader (sim/regfile).
      {"if-case", "an IF name that matches a define only when case is ignored"},
      {"define-override", "a #define that overrides a -D"},
      {"define-twice", "a name defined twice with different texts"},
      {"hash-comment", "a '#' line read as a comment in a file with a desktop header"},
      {"missing-include", "an #include whose file is not there (or names an undefined $(NAME))"},
      {"unparsed-line", "a line that is no key, value or comment (a ruled heading), passed over"},
      {"foreign-root", "a key the run would read, but under a root other than the local machine"},
      {"empty-string-in-list", "an empty string inside multi_sz, where readers stop"},
  };
  return kinds;
}

bool IsWarningName(std::string_view name) {
  for (const WarningKind& kind : WarningCatalogue()) {
    if (name == kind.name) return true;
  }
  return false;
}

std::string WarningNames() {
  std::vector<std::string_view> names;
  for (const WarningKind& kind : WarningCatalogue()) names.push_back(kind.name);
  return Join(names);
}

}  // namespace sim
