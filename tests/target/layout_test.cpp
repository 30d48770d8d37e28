// The device's record layouts, checked where they apply: on a target whose pointers are 32 bits,
// as the device's are. The arm preset builds for such a target and runs this under qemu, the
// mingw32 preset under Wine; on a 64-bit build machine the layouts are the host's own, and the test
// says so and is skipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "driver/activation_list.h"
#include "platform/card_services.h"

// A build meant for the 32-bit target whose pointers are not 32 bits would silently leave out the
// static assertions of driver/activation_list.h: stop it here instead.
#if defined(VEXAMF_32BIT_TARGET) && UINTPTR_MAX != 0xFFFFFFFFu
#error "built for a 32-bit target, but pointers are not 32 bits: the device layouts go unchecked"
#endif

namespace {

struct LayoutCase {
  const char* what;
  std::size_t measured;
  std::size_t device;  // bytes on the device
};

TEST(TargetLayoutTest, RecordsHaveTheDevicesLayout) {
  if (sizeof(void*) != 4) {
    GTEST_SKIP() << "pointers are " << sizeof(void*) << " bytes here; the device's layouts apply "
                 << "to 32-bit targets (cmake --preset arm or mingw32)";
  }
  // Where Deinit finds the slots: measured on a real list block, not taken from the header.
  alignas(ActivationList) std::uint8_t block[sizeof(ActivationList) + 4 * sizeof(DeviceHandle)];
  auto* list = reinterpret_cast<ActivationList*>(block);
  const auto slot = [&](int i) {
    return static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(&ActivationSlots(list)[i]) -
                                    block);
  };
  const LayoutCase cases[] = {
      {"ChildParam size", sizeof(ChildParam), 16},
      {"ChildParam.name offset", offsetof(ChildParam, name), 0},
      {"ChildParam.data offset", offsetof(ChildParam, data), 4},
      {"ChildParam.size offset", offsetof(ChildParam, size), 8},
      {"ChildParam.type offset", offsetof(ChildParam, type), 12},
      {"ActivationList header", sizeof(ActivationList), 12},
      {"ActivationList.activate offset", offsetof(ActivationList, activate), 4},
      {"ActivationList.deactivate offset", offsetof(ActivationList, deactivate), 8},
      {"slot 0 offset", slot(0), 12},
      {"slot 3 offset", slot(3), 24},
      {"device handle", sizeof(DeviceHandle), 4},
      {"CardRegisterParams size", sizeof(CardRegisterParams), 8},
      {"CardRegisterParams.clientData offset", offsetof(CardRegisterParams, clientData), 4},
      {"CardSocketHandle size", sizeof(CardSocketHandle), 2},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.measured, c.device);
  }
}

}  // namespace
