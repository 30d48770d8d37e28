// Every warning vexamf-sim gives, by the name that -Wno-NAME switches off. A new warning is
// added here first (the README lists the same names, each with an example).
#ifndef VEXAMF_SIM_DIAGNOSTICS_CATALOGUE_H
#define VEXAMF_SIM_DIAGNOSTICS_CATALOGUE_H

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct WarningKind {
  const char* name;
  const char* summary;
};

const std::vector<WarningKind>& WarningCatalogue();
bool IsWarningName(std::string_view name);
// Warnings given only when asked for with -WNAME: on a platform tree they are many, and mostly
// meant (a board's file setting again what a shared one set).
bool IsOffUnlessAsked(std::string_view name);
std::set<std::string> WarningsOffUnlessAsked();
// "a, b, c": every name, for usage messages.
std::string WarningNames();

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_CATALOGUE_H
