// The outcome of a scenario as lines of text, one per event in the order it happened, and the
// results of the exports. Both worlds write it with these functions: the emulated OS (from its
// call log, tests/fidelity/reference.cpp) and the desktop bench under Wine (our COREDLL.dll,
// pcmcia.dll and child library as the calls happen, windows/harness/harness.cpp), so that the two
// can be compared line by line.
//
// Handles differ between the worlds, so none is printed: a device is "device#k" for the k-th
// start (from 1, failed starts counted), a Card Services client "client#k" for the k-th
// registration (refused ones counted).
#ifndef VEXAMF_WINDOWS_OUTCOME_OUTCOME_H
#define VEXAMF_WINDOWS_OUTCOME_OUTCOME_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace outcome {

// Text in double quotes, with \r, \n, \t, \\, \" and other control bytes escaped, so that the
// debug output's line ends show.
inline std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", data[i]);
    out += hex;
  }
  return out;
}

inline std::string Device(std::uint64_t ordinal) {
  return ordinal == 0 ? "0" : "device#" + std::to_string(ordinal);
}
inline std::string Client(std::uint64_t ordinal) {
  return ordinal == 0 ? "0" : "client#" + std::to_string(ordinal);
}

inline std::string Attach(bool ownModule) {
  return std::string("thread notifications off for ") +
         (ownModule ? "the library's own module" : "another module");
}
inline std::string Wait(std::uint32_t ms) { return "wait " + std::to_string(ms); }
inline std::string Debug(std::string_view utf8) { return "debug " + Quote(utf8); }
inline std::string LastError(std::uint32_t code) { return "last error " + std::to_string(code); }

// via: "LoadModule" or "LoadDriverModule", the platform operation the driver used.
inline std::string Load(std::string_view name, std::string_view via, bool ok) {
  return "load " + std::string(name) + " via " + std::string(via) + (ok ? "" : ": not loaded");
}
inline std::string Find(std::string_view entry, bool found) {
  return "find " + std::string(entry) + (found ? "" : ": missing");
}
inline std::string Free(std::string_view name) { return "free " + std::string(name); }

inline std::string CardRegister(std::uint32_t attributes, std::uint32_t eventMask,
                                std::uint32_t clientData, std::uint64_t client) {
  char text[96];
  std::snprintf(text, sizeof text, "attributes=0x%04x event_mask=0x%04x client_data=%u",
                attributes, eventMask, clientData);
  return "card CardRegisterClient " + std::string(text) + " -> " +
         (client == 0 ? std::string("refused") : Client(client));
}
inline std::string CardAccess(std::uint64_t client, const std::uint8_t socket[2],
                              std::uint32_t direction, std::uint32_t offset, std::uint8_t value,
                              bool ok) {
  char text[96];
  std::snprintf(text, sizeof text, " socket=%02x%02x direction=%u offset=%u value=0x%02x", socket[0],
                socket[1], direction, offset, value);
  return "card CardAccessConfigurationRegister " + Client(client) + text + (ok ? " ok" : " failed");
}
inline std::string CardDeregister(std::uint64_t client) {
  return "card CardDeregisterClient " + Client(client);
}
// A Card Services entry point that the driver binds but should never call.
inline std::string CardOther(std::string_view entry) {
  return "card " + std::string(entry) + " (never called by the driver)";
}

struct Param {
  std::string name;  // UTF-8
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> data;  // the size's bytes, as the device manager received them
};
inline std::string Start(std::string_view key, const std::vector<Param>* params,
                         std::uint64_t device) {
  std::string out = "start " + Quote(key);
  if (params == nullptr) {
    out += " without parameters";
  } else {
    out += " with";
    for (const Param& p : *params) {
      out += " [" + Quote(p.name) + " type " + std::to_string(p.type) + " size " +
             std::to_string(p.size) + (p.data.empty() ? "" : " ") +
             Hex(p.data.data(), p.data.size()) + "]";
    }
  }
  return out + " -> " + Device(device);
}
inline std::string Stop(std::uint64_t device) { return "stop " + Device(device); }
// Only the bench writes this: a registry call on the failure value of OpenDeviceKey.
inline std::string UnopenedKeyUsed(std::string_view call) {
  return "registry " + std::string(call) + " on the device key that did not open";
}
// The device manager's calls of a device child's own entries: its init with the active key the
// device manager made (a context or 0 back), its deinit at the stop.
inline std::string DeviceInit(std::string_view module, std::string_view entry,
                              std::string_view activeKey, bool context) {
  return "device init " + std::string(module) + " " + std::string(entry) + " " + Quote(activeKey) +
         (context ? " -> context" : " -> 0");
}
inline std::string DeviceDeinit(std::string_view module, std::string_view entry) {
  return "device deinit " + std::string(module) + " " + std::string(entry);
}
inline std::string Entry(std::string_view module, std::string_view entry, std::string_view key) {
  return "entry " + std::string(module) + " " + std::string(entry) + " " + Quote(key);
}

// What Init or Enum returned: null, or the count and each counted slot.
inline std::string ListResult(std::string_view call, bool null,
                              const std::vector<std::uint64_t>& slotDevices) {
  if (null) return std::string(call) + " -> null";
  std::string out = std::string(call) + " -> list of " + std::to_string(slotDevices.size());
  for (std::uint64_t device : slotDevices) out += " " + Device(device);
  return out;
}
inline std::string DeinitResult(std::uint64_t result) {
  return "deinit -> " + std::to_string(result);
}
inline std::string Left(std::uint64_t blocks, std::uint64_t keys) {
  return "left " + std::to_string(blocks) + " heap blocks, " + std::to_string(keys) +
         " open keys";
}

}  // namespace outcome

#endif  // VEXAMF_WINDOWS_OUTCOME_OUTCOME_H
