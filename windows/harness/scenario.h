// A scenario that both worlds run, the emulated OS (tests/fidelity/reference.cpp) and the desktop
// bench under Wine (harness.cpp): a registry file, the card and Card Services, and the calls.
//
// One directive a line; '#' starts a comment; numbers are decimal or 0x-hexadecimal:
//   registry FILE              the registry file to import, relative to the scenario file
//   card_services present      "pcmcia.dll" exports all 26 entry points (the default)
//   card_services absent       there is no "pcmcia.dll"
//   card_services without NAME it lacks the entry point NAME
//   refuse_registration CODE   client registration refused, last error CODE
//   register OFFSET VALUE      a configuration register's value (0 when not given)
//   fail_register OFFSET       its access fails
//   fail_start KEY             starting the device at KEY fails
//   failure_result FORM        what the device manager gives for a failed start or a device key
//                              that does not open (ActivateDevice, ActivateDeviceEx, OpenDeviceKey):
//                              null (the default) or invalid_handle (INVALID_HANDLE_VALUE, all bits
//                              set), as versions of the platform's documentation differ. Only the
//                              bench answers in either form; the emulated OS's platform operations
//                              give 0 for "none" themselves, as platform/wince must from either
//   module NAME ENTRY[=N]...   a child library and the entry functions it exports; N: what the
//                              entry returns as a device's init (default: a context, not 0)
//   init KEY                   Init with the active key KEY, then Deinit with what it returned
//   enum KEY                   Enum on KEY with start-without-parameters and stop, then Deinit
//   expect LINE                the outcome holds LINE, after the line of the expect before
#ifndef VEXAMF_WINDOWS_HARNESS_SCENARIO_H
#define VEXAMF_WINDOWS_HARNESS_SCENARIO_H

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace scenario {

struct Module {
  std::string name;
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::uint32_t>> initResults;  // entry -> what it returns
};

struct Call {
  bool init = true;  // false: enum
  std::string key;
};

struct Scenario {
  std::string registry;  // as written, relative to the scenario file
  enum class CardServices { Present, Absent, Without } cardServices = CardServices::Present;
  std::string leftOut;  // the entry point, for Without
  std::uint32_t refusal = 0;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> registers;
  std::vector<std::uint32_t> failingRegisters;
  std::vector<std::string> failingStarts;
  bool invalidHandleFailures = false;
  std::vector<Module> modules;
  std::vector<Call> calls;
  std::vector<std::string> expects;
};

inline bool Number(const std::string& text, std::uint32_t& value) {
  try {
    size_t used = 0;
    const unsigned long parsed = std::stoul(text, &used, 0);
    if (used != text.size() || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

// The rest of the line after the directive, without the blanks around it.
inline std::string Rest(std::istringstream& words) {
  std::string rest;
  std::getline(words, rest);
  const size_t first = rest.find_first_not_of(" \t");
  const size_t last = rest.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : rest.substr(first, last - first + 1);
}

// Reads path into out. On a bad line: false, with "path:line: what was expected" in error.
inline bool Load(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string directive;
    words >> directive;
    if (directive.empty() || directive[0] == '#') continue;
    std::string a, b;
    std::uint32_t x = 0, y = 0;
    if (directive == "expect") {
      out.expects.push_back(Rest(words));
    } else if (directive == "registry") {
      out.registry = Rest(words);
    } else if (directive == "init" || directive == "enum") {
      out.calls.push_back(Call{directive == "init", Rest(words)});
    } else if (directive == "fail_start") {
      out.failingStarts.push_back(Rest(words));
    } else if (directive == "failure_result") {
      if (!(words >> a) || (a != "null" && a != "invalid_handle")) {
        error = where + "expected null or invalid_handle";
        return false;
      }
      out.invalidHandleFailures = a == "invalid_handle";
    } else if (directive == "card_services" && (words >> a)) {
      if (a == "present") {
        out.cardServices = Scenario::CardServices::Present;
      } else if (a == "absent") {
        out.cardServices = Scenario::CardServices::Absent;
      } else if (a == "without" && (words >> b)) {
        out.cardServices = Scenario::CardServices::Without;
        out.leftOut = b;
      } else {
        error = where + "expected present, absent or without NAME";
        return false;
      }
    } else if (directive == "refuse_registration" && (words >> a) && Number(a, x)) {
      out.refusal = x;
    } else if (directive == "register" && (words >> a >> b) && Number(a, x) && Number(b, y) &&
               y <= 0xFF) {
      out.registers.emplace_back(x, static_cast<std::uint8_t>(y));
    } else if (directive == "fail_register" && (words >> a) && Number(a, x)) {
      out.failingRegisters.push_back(x);
    } else if (directive == "module" && (words >> a)) {
      Module module{a, {}, {}};
      while (words >> b) {
        const size_t equals = b.find('=');
        if (equals != std::string::npos) {
          if (!Number(b.substr(equals + 1), x)) {
            error = where + "expected ENTRY=NUMBER, got " + b;
            return false;
          }
          module.initResults.emplace_back(b.substr(0, equals), x);
          b.resize(equals);
        }
        module.entries.push_back(b);
      }
      out.modules.push_back(module);
    } else {
      error = where + "expected a directive with its arguments (see windows/harness/scenario.h)";
      return false;
    }
  }
  if (out.registry.empty() || out.calls.empty()) {
    error = path + ": expected a registry file and at least one init or enum";
    return false;
  }
  return true;
}

// The registry file's path: relative to the scenario file's folder.
inline std::string RegistryPath(const std::string& scenarioPath, const Scenario& s) {
  const size_t slash = scenarioPath.find_last_of("/\\");
  return slash == std::string::npos ? s.registry : scenarioPath.substr(0, slash + 1) + s.registry;
}

// Each expect line must be among lines, in the given order. Returns the ones not found so.
inline std::vector<std::string> Unmet(const std::vector<std::string>& lines,
                                      const std::vector<std::string>& expects) {
  std::vector<std::string> unmet;
  size_t next = 0;
  for (const std::string& expect : expects) {
    size_t at = next;
    while (at < lines.size() && lines[at] != expect) ++at;
    if (at == lines.size()) {
      unmet.push_back(expect);
    } else {
      next = at + 1;
    }
  }
  return unmet;
}

}  // namespace scenario

#endif  // VEXAMF_WINDOWS_HARNESS_SCENARIO_H
