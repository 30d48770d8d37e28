// The socket lookup: one debug message per call, the key closed whenever it was opened, and the
// record written only on success.
#include "probe/card_socket.h"

#include <gmock/gmock.h>

#include <functional>

#include "tests/probe/probe_test_support.h"
#include "tests/support/host_fixture.h"

namespace {

using probetest::kActiveKey;
using probetest::kActiveKey16;
using probetest::SetSocket;
using ::testing::ElementsAre;
using testsupport::BriefCalls;

// A record the lookup must not write on failure, nor leave half-written on success.
constexpr CardSocketHandle kSentinelRecord = {{0xA5, 0x5A}};

// Flattens the record into a byte list, so that it can be compared directly with the expected
// bytes of a row.
hostos::Bytes BytesOf(const CardSocketHandle& record) { return {record.bytes[0], record.bytes[1]}; }

struct FoundCase {
  const char* name;
  hostos::Bytes sckt;
  std::uint32_t type;
  // Byte 0 is the low byte: {0x34, 0x12} is 0x1234, shown as 4660.
  int shown;             // the number in the debug message
  hostos::Bytes record;  // what the record receives
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of its members.
void PrintTo(const FoundCase& c, std::ostream* out) { *out << c.name; }

class SocketFoundTest : public testsupport::HostTest,
                        public ::testing::WithParamInterface<FoundCase> {};

TEST_P(SocketFoundTest, ReportsTheValueClosesTheKeyThenFillsTheRecord) {
  const FoundCase& c = GetParam();
  SetSocket(c.sckt, c.type);
  // Starting from the sentinel exposes a byte that was never written: the one-byte row expects 07
  // 00, and a skipped second byte would still read 5A.
  CardSocketHandle record = kSentinelRecord;
  EXPECT_EQ(GetCardHandle(kActiveKey16, &record), 1);
  EXPECT_EQ(BytesOf(record), c.record);
  const std::string message =
      "GetCardHandle: RegQueryValueEx(Sckt) Val = " + std::to_string(c.shown) + "\r\n";
  EXPECT_THAT(hostos::DebugOutput(), ElementsAre(message));
  // The list is exact and ordered: the message is printed while the key is still open, the close
  // is the last call, and any additional logged call fails the row.
  EXPECT_THAT(BriefCalls(), ElementsAre("RegOpenKeyEx(" + std::string(kActiveKey) + ")=0",
                                        "RegQueryValueEx(Sckt)=0", "DebugPrint(" + message + ")",
                                        "CloseKey()=0"));
  const hostos::Call open = hostos::CallsOf("RegOpenKeyEx")[0];
  EXPECT_EQ(open.Number("parent"), testsupport::AsNumber(LOCAL_MACHINE_ROOT));
  EXPECT_EQ(open.Number("options"), 0u);
  EXPECT_EQ(open.Number("access"), 0u);
  // The size is 2 even for the one-byte and empty rows, so it is the room offered to the read and
  // not the length of the stored value.
  EXPECT_EQ(hostos::CallsOf("RegQueryValueEx")[0].Number("size"), 2u);
  // Comparing handles ties the close to the key this lookup opened, which the "CloseKey()=0" entry
  // alone does not show.
  EXPECT_EQ(hostos::CallsOf("CloseKey")[0].Number("key"), open.Number("key"));
}

// The type varies while the outcome does not, so only the length matters. The values 65535 and
// 32770 would both come out negative if the two bytes were taken as a signed 16-bit number.
INSTANTIATE_TEST_SUITE_P(
    Sckt, SocketFoundTest,
    ::testing::Values(
        FoundCase{"OneZero", {0x01, 0x00}, kRegTypeBinary, 1, {0x01, 0x00}},
        FoundCase{"ZeroOne", {0x00, 0x01}, kRegTypeBinary, 256, {0x00, 0x01}},
        FoundCase{"AllOnesIsNeverNegative", {0xFF, 0xFF}, kRegTypeBinary, 65535, {0xFF, 0xFF}},
        FoundCase{"AnyTypeThatFits", {0x34, 0x12}, kRegTypeString, 4660, {0x34, 0x12}},
        FoundCase{"TypeNone", {0x02, 0x80}, kRegTypeNone, 32770, {0x02, 0x80}},
        FoundCase{"OneByteLeavesTheSecondAtZero", {0x07}, kRegTypeBinary, 7, {0x07, 0x00}},
        FoundCase{"EmptyValueReadsAsZero", {}, kRegTypeBinary, 0, {0x00, 0x00}}),
    [](const ::testing::TestParamInfo<FoundCase>& row) { return std::string(row.param.name); });

// The result as the brief call log shows it, "!" marking an injected one.
std::string Outcome(const hostos::Call& call) {
  // An injected result 5 gives "=5!", while a plain success gives "=0".
  return "=" + std::to_string(call.result) + (call.injected ? "!" : "");
}

struct FailCase {
  const char* name;
  std::function<void()> arrange;
  bool opened;  // the failure came after the key was opened
};

void PrintTo(const FailCase& c, std::ostream* out) { *out << c.name; }

class SocketFailTest : public testsupport::HostTest,
                       public ::testing::WithParamInterface<FailCase> {};

TEST_P(SocketFailTest, ReportsTheFailingResultAndLeavesTheRecordAlone) {
  const FailCase& c = GetParam();
  c.arrange();
  CardSocketHandle record = kSentinelRecord;
  EXPECT_EQ(GetCardHandle(kActiveKey16, &record), 0);
  EXPECT_EQ(BytesOf(record), BytesOf(kSentinelRecord));

  const hostos::Call open = hostos::CallsOf("RegOpenKeyEx").at(0);
  // The expected texts are built from the logged result, so rows without an injected code need not
  // know which error number the registry gives.
  const std::uint64_t openResult = open.result;
  std::vector<std::string> expected = {"RegOpenKeyEx(" + std::string(kActiveKey) + ")" +
                                       Outcome(open)};
  std::string message;
  if (c.opened) {
    // The two asserts pin the failure to the read. A row whose setup failed at the open instead
    // would stop here and not check the wrong message.
    ASSERT_EQ(openResult, 0u);
    const hostos::Call read = hostos::CallsOf("RegQueryValueEx").at(0);
    ASSERT_NE(read.result, 0u);
    message =
        "GetCardHandle: RegQueryValueEx(Sckt) returned " + std::to_string(read.result) + "\r\n";
    // A failed read still closes the key, and does so after the message, just as on success.
    expected.insert(expected.end(), {"RegQueryValueEx(Sckt)" + Outcome(read),
                                     "DebugPrint(" + message + ")", "CloseKey()=0"});
  } else {
    ASSERT_NE(openResult, 0u);
    // This text differs from the read's in punctuation as well as in name, and no close follows
    // because no key was opened.
    message = "GetCardHandle - RegOpenKeyEx returned " + std::to_string(openResult) + "!!!\r\n";
    expected.push_back("DebugPrint(" + message + ")");
  }
  EXPECT_THAT(hostos::DebugOutput(), ElementsAre(message));
  EXPECT_EQ(BriefCalls(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sckt, SocketFailTest,
    ::testing::Values(FailCase{"MissingActiveKey", [] {}, false},
                      FailCase{"OpenRefused",
                               [] {
                                 // A valid value is stored first, so the injected 5 is the only
                                 // reason for the open to fail.
                                 SetSocket({0x01, 0x00});
                                 hostos::FailAt("RegOpenKeyEx", 1, 5);
                               },
                               false},
                      FailCase{"MissingSckt", [] { hostos::CreateKey(kActiveKey); }, true},
                      FailCase{"ThreeBytes",
                               [] {
                                 // The first two bytes would make a valid socket, but three do not
                                 // fit in the two offered, so the read fails as a whole.
                                 SetSocket({0x01, 0x00, 0x00});
                               },
                               true},
                      FailCase{"NumberOfFourBytes",
                               [] { hostos::SetNumber(kActiveKey, "Sckt", 1); }, true},
                      FailCase{"ReadRefused",
                               [] {
                                 // The value is present and fits. Only the injected 21 fails the
                                 // read, after an open that succeeded.
                                 SetSocket({0x01, 0x00});
                                 hostos::FailAt("RegQueryValueEx", 1, 21);
                               },
                               true}),
    [](const ::testing::TestParamInfo<FailCase>& row) { return std::string(row.param.name); });

}  // namespace
