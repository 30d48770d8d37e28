// Registry key arguments as people type them: with or without the root's name in front, and
// through a shell that may have eaten their backslashes.
#ifndef VEXAMF_SIM_INPUT_KEY_ARGUMENT_H
#define VEXAMF_SIM_INPUT_KEY_ARGUMENT_H

#include <string>

namespace sim {

// The path relative to the local-machine root: a leading "HKEY_LOCAL_MACHINE\" or "HKLM\" (in
// any case) is dropped, as are backslashes in front.
std::string KeyArgument(const std::string& text);

// For a key argument that names no key of the emulated registry and has no '\': a hint that an
// unquoted backslash never reaches the program. "" when the key exists or has a '\'. Call after
// the registry is set up.
std::string KeyQuotingHint(const std::string& option, const std::string& key);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_KEY_ARGUMENT_H
