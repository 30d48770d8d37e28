// The call log records which output places a registry call was given, so that tests can pin the
// shapes of the driver's calls: the device's registry may refuse null where the platform documents
// an output, and nothing else here would show it.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "tests/support/host_fixture.h"

namespace {

constexpr char kKey[] = "Drivers\\Shapes";
constexpr char16_t kKey16[] = u"Drivers\\Shapes";

class CallShapesTest : public testsupport::HostTest {
 protected:
  // The base fixture is set up before the key is opened and torn down after it is closed, so the
  // handle lives wholly within the emulated OS state of one test.
  void SetUp() override {
    HostTest::SetUp();
    hostos::SetMultiString(kKey, "List", {"a"});
    ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, kKey16, 0, 0, &key), 0u);
  }
  void TearDown() override {
    CloseKey(key);
    HostTest::TearDown();
  }
  KeyHandle key = nullptr;
};

TEST_F(CallShapesTest, QueryKeyInfoRecordsTheClassCapacityAndEveryPlaceGiven) {
  char16_t className[8];
  u32 capacity = 8;
  u32 reserved = 0;
  u32 a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  char lastWrite[8];
  struct Row {
    const char* name;
    std::function<u32()> call;
    std::uint64_t classCapacity;
    const char* places;
  };
  // The expected text names the places in parameter order and leaves out those that were null. In
  // the last row &h stands in the eighth argument, the value count, so "valueCount" follows
  // "longestSubkeyName" directly.
  const Row rows[] = {
      {"none",
       [&] {
         return QueryKeyInfo(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr);
       },
       0, ""},
      {"every one",
       [&] {
         // The capacity is input and output at once, so it is set right before the call: the log
         // must show the 8 that went in.
         capacity = 8;
         return QueryKeyInfo(key, className, &capacity, &reserved, &a, &b, &c, &d, &e, &f, &g,
                             lastWrite);
       },
       8,
       "className classCapacity reserved subkeyCount longestSubkeyName longestClass "
       "valueCount longestValueName longestValueData securityDescriptorSize lastWriteTime"},
      {"the counts alone",
       [&] {
         return QueryKeyInfo(key, nullptr, nullptr, nullptr, &a, &b, nullptr, &h, nullptr, nullptr,
                             nullptr, nullptr);
       },
       0, "subkeyCount longestSubkeyName valueCount"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The check against this count makes sure that back() is the entry of this row's call and that
    // the call logged itself once.
    const std::size_t before = hostos::Calls().size();
    EXPECT_EQ(row.call(), 0u);
    ASSERT_EQ(hostos::Calls().size(), before + 1);
    const hostos::Call& call = hostos::Calls().back();
    EXPECT_EQ(call.op, "QueryKeyInfo");
    EXPECT_EQ(call.Number("classCapacity"), row.classCapacity);
    EXPECT_EQ(call.Text("places"), row.places);
  }
}

// "type" says whether a place for the type was given, never the stored type (here 7).
TEST_F(CallShapesTest, RegQueryValueExRecordsWhetherTypeAndDataWereAskedFor) {
  u32 type = 0;
  u8 data[16];
  struct Row {
    const char* name;
    u32* type;
    u8* data;
    std::uint64_t typeAsked;
    std::uint64_t dataAsked;
  };
  const Row rows[] = {
      {"neither", nullptr, nullptr, 0, 0},
      {"type alone", &type, nullptr, 1, 0},
      {"data alone", nullptr, data, 0, 1},
      {"both", &type, data, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The size comes back as the stored length, so each row starts again from the full 16 bytes.
    // The list "a" with its two NULs needs 6.
    u32 size = sizeof data;
    EXPECT_EQ(RegQueryValueEx(key, u"List", nullptr, row.type, row.data, &size), 0u);
    const hostos::Call& call = hostos::Calls().back();
    EXPECT_EQ(call.Number("type"), row.typeAsked);
    EXPECT_EQ(call.Number("data"), row.dataAsked);
  }
  // The variable began as 0, and only the rows that passed its address could have changed it. This
  // separates the type handed to the caller from the 0 or 1 that the log keeps.
  EXPECT_EQ(type, kRegTypeMultiString) << "the type still reaches the caller who asked";
}

}  // namespace
