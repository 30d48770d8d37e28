// Deinit and Enum through their exported forms.
#include <gmock/gmock.h>

#include "driver/exports.h"
#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using testsupport::AsDevice;
using testsupport::BriefCalls;

class TeardownTest : public testsupport::HostTest {
 protected:
  // A list as a load leaves it, with the given slots filled.
  ActivationList* MakeList(const std::vector<std::uintptr_t>& handles, DeactivateFn deactivate) {
    // The block comes from AllocBlock because Deinit gives it back through FreeBlock. Header and
    // slots are one block: four handles need the header size plus four times the handle size.
    auto* list = static_cast<ActivationList*>(AllocBlock(
        0, static_cast<u32>(sizeof(ActivationList) + handles.size() * sizeof(DeviceHandle))));
    list->count = static_cast<u32>(handles.size());
    list->activate = testsupport::RecordingActivate;
    list->deactivate = deactivate;
    for (std::size_t i = 0; i < handles.size(); ++i)
      ActivationSlots(list)[i] = AsDevice(handles[i]);
    return list;
  }
};

// The log prints handles in decimal: 68 is 0x44, 51 is 0x33 and 17 is 0x11. The zero in the second
// slot gets no call, and the list is freed only after the last stop.
TEST_F(TeardownTest, StopsLastFirstPassingOverZero) {
  ActivationList* list = MakeList({0x11, 0, 0x33, 0x44}, testsupport::RecordingDeactivate);
  EXPECT_EQ(Deinit(list), 0u);
  EXPECT_THAT(BriefCalls({"Deactivate", "FreeBlock"}),
              ElementsAre("Deactivate(68)", "Deactivate(51)", "Deactivate(17)", "FreeBlock()"));
}

TEST_F(TeardownTest, NullDeactivateMakesNoCallsAndFreesTheList) {
  ActivationList* list = MakeList({0x11, 0x22}, nullptr);
  // Taken after MakeList, whose own AllocBlock is already in the log, so that exactly one further
  // call can be checked.
  const std::size_t before = hostos::Calls().size();
  EXPECT_EQ(Deinit(list), 0u);
  ASSERT_EQ(hostos::Calls().size(), before + 1);
  EXPECT_EQ(hostos::Calls().back().op, "FreeBlock");
}

// A null list returns 0 without reaching the system, not even to free it.
TEST_F(TeardownTest, NullListDoesNothing) {
  EXPECT_EQ(Deinit(nullptr), 0u);
  EXPECT_TRUE(hostos::Calls().empty());
}

// With no slots and no deactivate operation, freeing is the only call left, so the 0x55 forced on
// it can only have come through from there.
TEST_F(TeardownTest, ReturnsWhatFreeingTheListReturned) {
  ActivationList* list = MakeList({}, nullptr);
  hostos::FailAt("FreeBlock", 1, 0x55);
  EXPECT_EQ(Deinit(list), 0x55u);
}

// The address of a local is passed as first argument so that it differs from null; "params" being
// 0 then shows it was not handed on as the parameter list. The final 257 is 0x101, the handle of
// the first recorded activation.
TEST_F(TeardownTest, EnumIgnoresItsFirstArgumentAndPassesNoParameterList) {
  hostos::CreateKey("Drivers\\Bus\\a");
  int ignored = 0;
  ActivationList* list = Enum(&ignored, u"Drivers\\Bus", testsupport::RecordingActivate,
                              testsupport::RecordingDeactivate);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 1u);
  const hostos::Call activate = hostos::CallsOf("Activate").at(0);
  EXPECT_EQ(activate.Text("key"), "Drivers\\Bus\\a");
  EXPECT_EQ(activate.Number("params"), 0u);
  EXPECT_EQ(list->deactivate, &testsupport::RecordingDeactivate);
  Deinit(list);
  EXPECT_THAT(BriefCalls({"Deactivate"}), ElementsAre("Deactivate(257)"));
}

}  // namespace
