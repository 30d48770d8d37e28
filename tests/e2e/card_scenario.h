// The richest card the end-to-end tests drive: an active key with "Key", "Sckt" and
// "RegenumParms"; a device key with "InterfaceType" and children of every kind across orders.
#ifndef VEXAMF_TESTS_E2E_CARD_SCENARIO_H
#define VEXAMF_TESTS_E2E_CARD_SCENARIO_H

#include <string>

#include "platform/host/host_os.h"

namespace e2e {

inline constexpr char kActiveKey[] = "Drivers\\Active\\12";
inline constexpr char16_t kActiveKey16[] = u"Drivers\\Active\\12";
inline constexpr char kDeviceKey[] = "Drivers\\PCMCIA\\VexaCard";

inline std::string DeviceChild(const std::string& name) {
  return std::string(kDeviceKey) + "\\" + name;
}

inline void BuildCard() {
  hostos::SetString(kActiveKey, "Key", kDeviceKey);
  hostos::SetValue(kActiveKey, "Sckt", kRegTypeBinary, {0x01, 0x00});
  hostos::SetMultiString(kActiveKey, "RegenumParms", {"IoBase", "Prefix"});
  hostos::SetNumber(kActiveKey, "IoBase", 0x300);
  hostos::SetString(kActiveKey, "Prefix", "COM");
  hostos::SetNumber(kDeviceKey, "InterfaceType", 8);

  // The device children name a library that the device manager finds.
  hostos::SetNumber(DeviceChild("Modem"), "Order", 2);
  hostos::SetString(DeviceChild("Modem"), "Dll", "vexadev.dll");
  hostos::SetNumber(DeviceChild("Lan"), "Order", 0);
  hostos::SetString(DeviceChild("Lan"), "Dll", "vexadev.dll");
  hostos::SetString(DeviceChild("Late"), "Dll", "vexadev.dll");  // no "Order": the last pass
  hostos::SetNumber(DeviceChild("Util"), "Order", 1);
  hostos::SetString(DeviceChild("Util"), "Dll", "vexautil.dll");
  hostos::SetString(DeviceChild("Util"), "Entry", "UtilInit");
  hostos::SetNumber(DeviceChild("Util"), "Flags", 0x1);
  hostos::SetNumber(DeviceChild("Off"), "Order", 0);
  hostos::SetString(DeviceChild("Off"), "Dll", "vexaoff.dll");
  hostos::SetString(DeviceChild("Off"), "Entry", "OffInit");
  hostos::SetNumber(DeviceChild("Off"), "Flags", 0x4);

  hostos::AddModule("vexadev.dll", {}, true);
  hostos::AddModule("vexautil.dll",
                    {{"UtilInit", reinterpret_cast<EntryAddress>(
                                      hostos::RecordingEntry("vexautil.dll", "UtilInit"))}});
  const std::pair<std::uint32_t, std::uint8_t> registers[] = {{0, 0x41},  {5, 0x00},  {6, 0x03},
                                                              {16, 0x42}, {21, 0xF8}, {22, 0x02}};
  for (const auto& [offset, value] : registers) hostos::SetCardRegister(offset, value);
}

}  // namespace e2e

#endif  // VEXAMF_TESTS_E2E_CARD_SCENARIO_H
