// The two value readers, on values of every size around their buffers: what they report, what
// they leave in place, and that they write nothing behind the room they are given.
#include "driver/registry_values.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

constexpr char kKey[] = "Drivers\\Values";
constexpr char16_t kKey16[] = u"Drivers\\Values";

class RegistryValuesTest : public testsupport::HostTest {};

// The bytes go in from the low end and the rest of the number keeps its old content: AA BB over
// 0x11223344 gives 0x1122BBAA. A value of no bytes is therefore a successful read that changes
// nothing, whereas five bytes fail and also change nothing. Callers must set their default before
// the call.
TEST_F(RegistryValuesTest, ReadNumberReplacesAsManyLowBytesAsTheValueHas) {
  struct Row {
    const char* name;
    std::optional<hostos::Bytes> value;
    bool read;
    std::uint32_t number;  // after the read, from 0x11223344
  };
  const Row rows[] = {
      {"missing", std::nullopt, false, 0x11223344u},
      {"no bytes", hostos::Bytes{}, true, 0x11223344u},
      {"one byte", hostos::Bytes{0xAA}, true, 0x112233AAu},
      {"two bytes", hostos::Bytes{0xAA, 0xBB}, true, 0x1122BBAAu},
      {"three bytes", hostos::Bytes{0xAA, 0xBB, 0xCC}, true, 0x11CCBBAAu},
      {"four bytes", hostos::Bytes{0xAA, 0xBB, 0xCC, 0xDD}, true, 0xDDCCBBAAu},
      {"five bytes", hostos::Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE}, false, 0x11223344u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one registry, so the previous row's value is removed first; "missing" then
    // holds wherever it stands in the table.
    hostos::DeleteValue(kKey, "n");
    hostos::CreateKey(kKey);
    if (row.value) hostos::SetValue(kKey, "n", kRegTypeBinary, *row.value);
    KeyHandle key = testsupport::OpenKey(kKey16);
    u32 number = 0x11223344u;
    // A start value that is not the expected type, so a type left unwritten would fail the check
    // below.
    u32 type = 99;
    EXPECT_EQ(ReadNumber(key, u"n", &number, &type), row.read);
    EXPECT_EQ(number, row.number);
    if (row.read) {
      EXPECT_EQ(type, kRegTypeBinary);
    }
    CloseKey(key);
  }
}

// The buffer takes 8 units, or 16 bytes. Eight units without a NUL fit but leave no room to end
// the string, so the read fails. A full buffer is fine when a NUL stands anywhere in it, even
// first.
TEST_F(RegistryValuesTest, ReadTerminatedStringNeedsItsNulWithinTheBuffer) {
  constexpr u32 kUnits = 8;  // the buffer under test; guard units follow it
  constexpr u32 kGuard = 4;
  struct Row {
    const char* name;
    // An absent value makes the read fail, while a present value of no bytes reads as an empty
    // string.
    std::optional<std::u16string> value;  // stored as UTF-16 bytes, exactly these units
    bool read;
    std::u16string text;  // up to the first NUL, when read
  };
  const Row rows[] = {
      {"missing", std::nullopt, false, u""},
      {"no bytes", std::u16string(), true, u""},
      {"only the NUL", std::u16string(1, u'\0'), true, u""},
      {"short, without NUL", u"abc", true, u"abc"},
      {"seven units and the NUL", std::u16string(7, u'a') + u'\0', true, u"aaaaaaa"},
      {"a NUL first, the buffer full", std::u16string(1, u'\0') + std::u16string(7, u'y'), true,
       u""},
      {"eight units without NUL", std::u16string(8, u'a'), false, u""},
      {"eight units and the NUL", std::u16string(8, u'a') + u'\0', false, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::DeleteValue(kKey, "s");
    hostos::CreateKey(kKey);
    if (row.value) {
      hostos::SetValue(kKey, "s", kRegTypeString, testsupport::Utf16Bytes(*row.value));
    }
    KeyHandle key = testsupport::OpenKey(kKey16);
    // Prefilled with 'x' so that nothing is terminated by luck: "abc" stored without a NUL comes
    // out right only if the reader adds one.
    std::vector<char16_t> buffer(kUnits + kGuard, u'x');
    // The room is given in bytes, not units, and leaves the guard units out. The null type pointer
    // means the type is not wanted.
    EXPECT_EQ(ReadTerminatedString(key, u"s", buffer.data(), kUnits * 2, nullptr), row.read);
    if (row.read) {
      EXPECT_EQ(std::u16string(buffer.data()), row.text);
    }
    // Checked for failed reads too, since a value that is too long is the likeliest to spill over.
    EXPECT_EQ(std::u16string(buffer.begin() + kUnits, buffer.end()), std::u16string(kGuard, u'x'))
        << "written behind the buffer";
    CloseKey(key);
  }
}

}  // namespace
