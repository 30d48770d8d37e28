// Inside our desktop COREDLL.dll: the device manager's stand-in (device_manager.cpp).
#ifndef VEXAMF_WINDOWS_COREDLL_DEVICE_MANAGER_H
#define VEXAMF_WINDOWS_COREDLL_DEVICE_MANAGER_H

namespace bench {
void ResetDeviceManager();  // no starts, no live devices, no failing keys
}  // namespace bench

#endif  // VEXAMF_WINDOWS_COREDLL_DEVICE_MANAGER_H
