#include "tests/support/fault_table.h"

namespace testsupport {
namespace {

bool Never(const FailureContext&) { return false; }
bool Always(const FailureContext&) { return true; }

bool ListBlock(const FailureContext& f) {
  return f.failed > 0 && f.calls[f.failed - 1].op == "QueryKeyInfo";
}

bool ActiveOrLoaderKey(const FailureContext& f) {
  return f.failed == f.exportStart || f.calls[f.failed].Text("name") == f.loaderPath;
}

bool DeviceKeyPath(const FailureContext& f) { return f.calls[f.failed].Text("name") == "Key"; }

}  // namespace

const std::vector<SweptOperation>& SweptOperations() {
  static const std::vector<SweptOperation> operations = {
      {"AllocBlock", 0, ListBlock},
      {"FreeBlock", 1, Never},
      {"RegOpenKeyEx", 2, ActiveOrLoaderKey},
      {"RegQueryValueEx", 31, DeviceKeyPath},
      {"QueryKeyInfo", 31, Always},
      {"EnumSubkey", 31, Never},
      {"CloseKey", 6, Never},
      {"OpenOwnDriverKey", 0, Never},
      {"LoadModule", 0, Never},
      {"LoadDriverModule", 0, Never},
      {"FindEntry", 0, Never},
      {"FreeModule", 0, Never},
      {"StartDevice", 0, Never},
      {"StartDeviceWithParams", 0, Never},
      {"StopDevice", 0, Never},
      {"WaitMs", 1, Never},
      {"DropThreadNotifications", 0, Never},
      {"LastErrorCode", 5, Never, false, true},
      {"CardRegisterClient", 0, Never},
      {"CardAccessConfigurationRegister", 1, Never},
      {"CardDeregisterClient", 1, Never, true},
  };
  return operations;
}

std::size_t FailedCall(const std::vector<hostos::Call>& calls) {
  std::size_t failed = 0;
  while (failed < calls.size() && !calls[failed].injected) ++failed;
  return failed;
}

}  // namespace testsupport
