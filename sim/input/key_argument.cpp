/*
 * Brings a typed registry path to the form used for looking up keys, and words a hint for a path
 * that names none.
 */
#include "sim/input/key_argument.h"

#include "platform/host/host_os.h"
#include "sim/text/ascii.h"

namespace sim {
namespace {

bool StartsWithFolded(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         SameName(std::string_view(text).substr(0, prefix.size()), prefix);
}

}  // namespace

std::string KeyArgument(const std::string& text) {
  std::string key = text;
  // Stops at the first root found, so that only one is dropped: HKEY_LOCAL_MACHINE\HKLM\A becomes
  // HKLM\A.
  for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"}) {
    if (StartsWithFolded(key, root)) {
      key.erase(0, std::string(root).size());
      break;
    }
  }
  // A text of nothing but backslashes becomes empty.
  key.erase(0, key.find_first_not_of('\\') == std::string::npos ? key.size()
                                                                : key.find_first_not_of('\\'));
  return key;
}

std::string KeyQuotingHint(const std::string& option, const std::string& key) {
  if (key.empty() || key.find('\\') != std::string::npos || hostos::KeyExists(key)) return "";
  if (key.find('/') != std::string::npos) {
    std::string backslashed = key;
    // Drivers/Active/12 is looked up as Drivers\Active\12, after the same clean-up a real argument
    // gets, and the hint offers that spelling only if the key exists.
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    return "vexamf-sim: hint: " + option + " '" + key +
           "' names no key: registry paths are separated by '\\', not '/'" +
           (hostos::KeyExists(KeyArgument(backslashed))
                ? "; " + option + " '" + backslashed + "' names one"
                : std::string()) +
           "\n";
  }
  return "vexamf-sim: hint: " + option + " '" + key +
         "' names no key and has no '\\': a shell drops a backslash that is not quoted; "
         "put the path in single quotes, as in " +
         option + " 'Drivers\\Active\\12'\n";
}

}  // namespace sim
