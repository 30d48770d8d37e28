// The configuration probe: its trace on every path, its Card Services calls, and what it leaves
// behind.
#include "probe/config_probe.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "probe/card_services_binding.h"
#include "tests/probe/probe_test_support.h"
#include "tests/support/host_fixture.h"

namespace {

using probetest::CardServicesOps;
using probetest::IndicesOf;
using probetest::kActiveKey;
using probetest::kActiveKey16;
using probetest::SetSocket;
using probetest::TraceLine;
using probetest::TraceLines;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::string kOpening = "++vexaconfig:\r\n";
const std::string kClosing = "--vexaconfig:\r\n";
// The %d stays unexpanded, because the log keeps the text and its number apart and TraceLine joins
// them as " = 1167".
const std::string kRefused = "vexaconfig: RegisterClient - failed (%d)\r\n";
// The same name selects these calls in the log and is the target for injected faults.
const std::string kAccess = "CardAccessConfigurationRegister";

// A card whose six registers all differ, and differ from what an unset register reads (0), so a
// wrong offset or a swapped pair shows.
void ArrangeCard() {
  SetSocket({0x02, 0x01});
  // The offsets form two groups of three, the second 16 above the first: 0, 5, 6 and 16, 21, 22.
  for (auto [offset, value] : std::vector<std::pair<std::uint32_t, std::uint8_t>>{
           {0, 0x41}, {5, 0xF8}, {6, 0x03}, {16, 0x47}, {21, 0x78}, {22, 0x02}}) {
    hostos::SetCardRegister(offset, value);
  }
  // Neighbours of the six, which the probe must not read instead.
  for (std::uint32_t offset : {1u, 4u, 7u, 17u, 20u, 23u}) hostos::SetCardRegister(offset, 0xEE);
}

// Builds the whole trace of a run that reaches the reads: the opening, one line per value in read
// order, then the closing. It takes at most six values, since each one indexes texts.
std::vector<std::string> RegisterLines(const std::vector<std::uint64_t>& values) {
  const char* texts[] = {"COR_FN0:bData:%02x\r\n",     "IOBASE0_FN0:bData:%02x\r\n",
                         "IOBASE1_FN0:bData:%02x\r\n", "COR_FN1:bData:%02x\r\n",
                         "IOBASE0_FN1:bData:%02x\r\n", "IOBASE1_FN1:bData:%02x\r\n"};
  std::vector<std::string> lines = {TraceLine(kOpening)};
  for (std::size_t i = 0; i < values.size(); ++i) lines.push_back(TraceLine(texts[i], values[i]));
  lines.push_back(TraceLine(kClosing));
  return lines;
}

// Takes the handle from the newest logged registration, so it still answers after the client has
// been deregistered. Zero means that none was logged or that the last one was refused. After
// several registrations only the latest is seen.
std::uint64_t RegisteredClient() {
  const auto registrations = hostos::CallsOf("CardRegisterClient");
  return registrations.empty() ? 0 : registrations.back().result;
}

// ---- The four paths -----------------------------------------------------------------------------

struct PathCase {
  const char* name;
  std::function<void()> arrange;
  // Every trace line of the run in order, the opening and closing included.
  std::vector<std::string> texts;
  // The expected calls whose names start with "Card", in order. An empty list means the run
  // stopped before registering.
  std::vector<std::string> cardServicesOps;
  std::size_t loads;  // attempts to load Card Services
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class ProbePathTest : public testsupport::HostTest,
                      public ::testing::WithParamInterface<PathCase> {};

TEST_P(ProbePathTest, TracesItsStepsAndLeavesNothingBehind) {
  const PathCase& c = GetParam();
  c.arrange();
  RunConfigProbe(kActiveKey16);

  EXPECT_THAT(TraceLines(), ElementsAreArray(c.texts));
  EXPECT_THAT(CardServicesOps(), ElementsAreArray(c.cardServicesOps));
  // The log counts attempts, so a row whose library is absent still expects one.
  EXPECT_EQ(hostos::CallCount("LoadModule"), c.loads);
  const hostos::ModuleStats cardServices = hostos::Module("pcmcia.dll");
  EXPECT_EQ(cardServices.frees, cardServices.loadModule) << "a load was kept";
  EXPECT_EQ(cardServices.refCount, 0u);
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());

  // The trace is opened first and closed last, and its handle is 0 throughout: no file.
  const auto& calls = hostos::Calls();
  // The checks below read the first, second and last entries, so the test stops here if the log is
  // too short.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front().op, "TraceOpen");
  EXPECT_EQ(calls.front().Text("path"), "\\Temp\\MfLog.txt");
  EXPECT_EQ(calls.back().op, "TraceClose");
  EXPECT_EQ(hostos::CallCount("TraceOpen"), 1u);
  EXPECT_EQ(hostos::CallCount("TraceClose"), 1u);
  for (const hostos::Call& call : calls) {
    // A match at position 0 makes this a prefix test, covering the open, the close and every print
    // between them.
    if (call.op.rfind("Trace", 0) == 0) {
      EXPECT_EQ(call.Number("handle"), 0u) << call.op;
    }
  }

  // The wait is the first platform call, before the registry is touched.
  const auto waits = hostos::CallsOf("WaitMs");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].Number("ms"), 1000u);
  // Entry 0 is the open of the trace, so the wait comes directly after it and even the opening
  // line is printed later.
  EXPECT_EQ(calls[1].op, "WaitMs");
  // Every row reaches the registry, even the one whose lookup fails, so at(0) has an entry to
  // return.
  EXPECT_LT(IndicesOf("WaitMs")[0], IndicesOf("RegOpenKeyEx").at(0));
}

// One registration, six reads and one deregistration, with no other Card Services call among them.
const std::vector<std::string> kSuccessOps = {
    "CardRegisterClient",  kAccess, kAccess, kAccess, kAccess, kAccess, kAccess,
    "CardDeregisterClient"};

// Each row stops one step later than the row before, except that the second and third both end
// while binding Card Services. Whatever was acquired up to that point must be given back, which
// the shared test body checks.
INSTANTIATE_TEST_SUITE_P(
    Probe, ProbePathTest,
    ::testing::Values(
        PathCase{"SocketLookupFails",
                 [] {
                   ArrangeCard();
                   // Only the value goes and the key stays, so the lookup opens the key and then
                   // fails at the read. Card Services is then never loaded, hence zero attempts.
                   hostos::DeleteValue(kActiveKey, "Sckt");
                 },
                 {TraceLine(kOpening), TraceLine("GetCardHandle():\r\n"), TraceLine(kClosing)},
                 {},
                 0},
        PathCase{"NoCardServicesLibrary",
                 [] {
                   ArrangeCard();
                   // The three settings are whether the library exists, which names it lacks, and
                   // the error with which it refuses registrations, 0 for none.
                   hostos::SetCardServices({false, {}, 0});
                 },
                 {TraceLine(kOpening), TraceLine("InitCardServices():\r\n"), TraceLine(kClosing)},
                 {},
                 1},
        PathCase{"CardServicesLacksAName",
                 [] {
                   ArrangeCard();
                   // The probe never calls CardPowerOff, as the success row shows, yet the missing
                   // name still ends the run. The load itself worked, so it has to be released
                   // again.
                   hostos::SetCardServices({true, {"CardPowerOff"}, 0});
                 },
                 {TraceLine(kOpening), TraceLine("InitCardServices():\r\n"), TraceLine(kClosing)},
                 {},
                 1},
        PathCase{"RegistrationRefused",
                 [] {
                   ArrangeCard();
                   // The code given here comes back as the number in the trace line. With no
                   // client accepted, there is nothing to deregister.
                   hostos::SetCardServices({true, {}, 1167});
                 },
                 {TraceLine(kOpening), TraceLine(kRefused, 1167), TraceLine(kClosing)},
                 {"CardRegisterClient"},
                 1},
        PathCase{"AllStepsSucceed", ArrangeCard,
                 RegisterLines({0x41, 0xF8, 0x03, 0x47, 0x78, 0x02}), kSuccessOps, 1}),
    [](const ::testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

// ---- Registration and the six reads -------------------------------------------------------------

class ConfigProbeTest : public testsupport::HostTest {};

TEST_F(ConfigProbeTest, RegistersWithTheCallbackAndTheFixedRecord) {
  ArrangeCard();
  RunConfigProbe(kActiveKey16);
  const auto registrations = hostos::CallsOf("CardRegisterClient");
  ASSERT_EQ(registrations.size(), 1u);
  // The record in memory order, low byte first: 1c00 is the attributes 0x001C, ffff the event
  // mask, and the last eight digits are client data of zero.
  EXPECT_EQ(registrations[0].Text("record"), "1c00ffff00000000");
  // The log holds addresses in its own form, so the callback goes through the same conversion
  // before it is compared.
  EXPECT_EQ(registrations[0].Number("callback"),
            hostos::ShownAddress(reinterpret_cast<const void*>(&CardClientCallback)));
}

TEST_F(ConfigProbeTest, ReadsTheSixRegistersInOrderThroughTheSocketAndTheClient) {
  struct Row {
    hostos::Bytes sckt;
    // Two hex digits per byte in stored order, so {0x02, 0x01} arrives as "0201". A single stored
    // byte 07 arrives as "0700", its second byte zero.
    std::string socket;  // as Card Services receives it
  };
  const Row rows[] = {{{0x01, 0x00}, "0100"},
                      {{0x00, 0x01}, "0001"},
                      {{0xFF, 0xFF}, "ffff"},
                      {{0x02, 0x01}, "0201"},
                      {{0x07}, "0700"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.socket);
    // The log and the card's state would otherwise carry over, and the calls of earlier rows would
    // be counted again.
    hostos::Reset();
    ArrangeCard();
    // ArrangeCard has already stored a socket of its own, so the row's value must be written after
    // it.
    SetSocket(row.sckt);
    RunConfigProbe(kActiveKey16);
    const std::uint64_t client = RegisteredClient();
    // A zero here would mean that no client was accepted, and the comparisons below would then say
    // nothing about a real handle.
    ASSERT_NE(client, 0u);
    std::vector<std::uint64_t> offsets;
    for (const hostos::Call& access : hostos::CallsOf(kAccess)) {
      offsets.push_back(access.Number("offset"));
      // Direction 0 is a read, so the probe must not write to the card.
      EXPECT_EQ(access.Number("direction"), 0u);
      EXPECT_EQ(access.Text("socket"), row.socket);
      EXPECT_EQ(access.Number("client"), client);
    }
    EXPECT_THAT(offsets, ElementsAre(0, 5, 6, 16, 21, 22));
  }
}

struct FailedReadCase {
  const char* name;
  std::vector<std::uint32_t> failing;  // offsets whose access fails
  std::size_t injectAt;                // or: the k-th access fails by injection (0: none)
  std::vector<std::uint64_t> traced;   // bData after each of the six reads
};

void PrintTo(const FailedReadCase& c, std::ostream* out) { *out << c.name; }

class FailedReadTest : public testsupport::HostTest,
                       public ::testing::WithParamInterface<FailedReadCase> {};

// All six reads share one byte, which starts at zero and which a failed access leaves unchanged.
// The trace therefore repeats the last value read successfully, and the remaining registers are
// still read.
TEST_P(FailedReadTest, TracesWhatTheByteStillHoldsAndReadsOn) {
  const FailedReadCase& c = GetParam();
  ArrangeCard();
  // A row fails accesses either by offset or by position in the sequence. The second way needs no
  // knowledge of the offset and counts from 1.
  for (std::uint32_t offset : c.failing) hostos::FailCardRegister(offset);
  if (c.injectAt != 0) hostos::FailAt(kAccess, c.injectAt, 0x23);
  RunConfigProbe(kActiveKey16);

  EXPECT_THAT(TraceLines(), ElementsAreArray(RegisterLines(c.traced)));
  const auto accesses = hostos::CallsOf(kAccess);
  // Failed accesses are logged too, so six entries show that no failure cut the sequence short.
  ASSERT_EQ(accesses.size(), 6u);
  const std::size_t failed = static_cast<std::size_t>(
      std::count_if(accesses.begin(), accesses.end(),
                    [](const hostos::Call& access) { return access.Number("ok") == 0; }));
  // Checks the setup itself: the number of accesses logged with ok 0 must equal the number of
  // faults arranged. Without it, a fault that never took effect could go unnoticed.
  EXPECT_EQ(failed, c.failing.size() + (c.injectAt != 0 ? 1 : 0)) << "the card was not set up";
  EXPECT_EQ(hostos::CallCount("CardDeregisterClient"), 1u);
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());
}

// In TwoInARow the reads at 16 and 21 fail, so the 0x03 from offset 6 is traced three times before
// 0x02 arrives. If the first read fails there is no earlier value, and zero is traced.
INSTANTIATE_TEST_SUITE_P(
    Probe, FailedReadTest,
    ::testing::Values(
        FailedReadCase{"FirstReadTracesZero", {0}, 0, {0x00, 0xF8, 0x03, 0x47, 0x78, 0x02}},
        FailedReadCase{
            "MiddleReadRepeatsItsPredecessor", {6}, 0, {0x41, 0xF8, 0xF8, 0x47, 0x78, 0x02}},
        FailedReadCase{"TwoInARow", {16, 21}, 0, {0x41, 0xF8, 0x03, 0x03, 0x03, 0x02}},
        FailedReadCase{"LastRead", {22}, 0, {0x41, 0xF8, 0x03, 0x47, 0x78, 0x78}},
        FailedReadCase{"EveryRead", {0, 5, 6, 16, 21, 22}, 0, {0, 0, 0, 0, 0, 0}},
        FailedReadCase{"SecondAccessInjected", {}, 2, {0x41, 0x41, 0x03, 0x47, 0x78, 0x02}}),
    [](const ::testing::TestParamInfo<FailedReadCase>& row) {
      return std::string(row.param.name);
    });

// ---- A refused registration ---------------------------------------------------------------------

TEST_F(ConfigProbeTest, RefusalReasonIsReadAtOnceAndNothingIsDeregistered) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    // The code expected both from the probe's LastErrorCode call and in the trace line.
    std::uint32_t reason;
  };
  const Row rows[] = {
      {"Refused",
       [] {
         hostos::SetCardServices({true, {}, 1167});
       },
       1167},
      {"RefusedWithAnotherReason",
       [] {
         hostos::SetCardServices({true, {}, 31});
       },
       31},
      {"ZeroHandleFromCardServices", [] { hostos::FailAt("CardRegisterClient", 1, 0); }, 99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hostos::Reset();
    ArrangeCard();
    hostos::SetLastError(99);  // what a refusal that sets no reason leaves
    row.arrange();
    RunConfigProbe(kActiveKey16);

    const auto registrations = IndicesOf("CardRegisterClient");
    ASSERT_EQ(registrations.size(), 1u);
    const auto& calls = hostos::Calls();
    // The next entry is read below, so the registration must not be the last one in the log.
    ASSERT_LT(registrations[0] + 1, calls.size());
    // Any call in between could replace the error code, so the reason has to be fetched by the
    // very next one. In the row with an injected zero handle, the 99 set beforehand survives and
    // is what gets traced.
    const hostos::Call& next = calls[registrations[0] + 1];
    EXPECT_EQ(next.op, "LastErrorCode") << "another call came between";
    EXPECT_EQ(next.result, row.reason);
    EXPECT_EQ(hostos::CallCount("LastErrorCode"), 1u);
    EXPECT_THAT(TraceLines(), ElementsAre(TraceLine(kOpening), TraceLine(kRefused, row.reason),
                                          TraceLine(kClosing)));
    EXPECT_EQ(hostos::CallCount(kAccess), 0u);
    EXPECT_EQ(hostos::CallCount("CardDeregisterClient"), 0u);
    ASSERT_EQ(IndicesOf("FreeModule").size(), 1u);
    // A refusal leaves no client behind, but the library is still loaded and must be released
    // after the attempt.
    EXPECT_GT(IndicesOf("FreeModule")[0], registrations[0]);
    EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
  }
}

// ---- What a run gives back ----------------------------------------------------------------------

// Another client of Card Services, holding its own load and registration across the probe.
struct Neighbour {
  ModuleHandle module = nullptr;
  // Kept as a number so that it compares directly with the handles in the log.
  std::uint64_t client = 0;
};

// Goes through the loader and the named entry point, leaving one load and one client in place. The
// caller has to free the module.
Neighbour RegisterNeighbour() {
  Neighbour neighbour;
  neighbour.module = LoadModule(u"pcmcia.dll");
  auto reg =
      reinterpret_cast<CardRegisterClientFn>(FindEntry(neighbour.module, u"CardRegisterClient"));
  CardRegisterParams params = {0, 0, 0};
  neighbour.client = testsupport::AsNumber(reg(CardClientCallback, &params));
  return neighbour;
}

TEST_F(ConfigProbeTest, DeregistersItsClientThenReleasesItsLoadAndCallsNothingAfter) {
  ArrangeCard();
  const Neighbour neighbour = RegisterNeighbour();
  ASSERT_NE(neighbour.client, 0u);
  // Marks the end of the neighbour's entries. Everything logged from this index on belongs to the
  // probe.
  const std::size_t before = hostos::Calls().size();

  RunConfigProbe(kActiveKey16);

  const auto& calls = hostos::Calls();
  // The probe's own calls, from where the neighbour's end.
  auto probeCalls = [before](std::string_view op) {
    std::vector<std::size_t> indices;
    for (std::size_t i : IndicesOf(op)) {
      // Indices refer to the whole log, so they can be compared with one another and used on calls
      // without adjustment.
      if (i >= before) indices.push_back(i);
    }
    return indices;
  };
  const auto loads = probeCalls("LoadModule");
  const auto deregistrations = probeCalls("CardDeregisterClient");
  const auto releases = probeCalls("FreeModule");
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(deregistrations.size(), 1u);
  ASSERT_EQ(releases.size(), 1u);
  const std::size_t load = loads[0], deregister = deregistrations[0], release = releases[0];
  const std::size_t lastAccess = probeCalls(kAccess).back();
  // Finds the last call into Card Services by its name prefix. It must precede the release,
  // because entry points may not be used once the library has been let go.
  std::size_t lastCardCall = 0;
  for (std::size_t i = before; i < calls.size(); ++i) {
    if (calls[i].op.rfind("Card", 0) == 0) lastCardCall = i;
  }
  // The probe registered after the neighbour, so the newest registration is the probe's own.
  EXPECT_EQ(calls[deregister].Number("client"), RegisteredClient());
  EXPECT_NE(RegisteredClient(), neighbour.client);
  EXPECT_GT(deregister, lastAccess);
  // The handle freed must be the one this run's load returned.
  EXPECT_EQ(calls[release].Number("module"), calls[load].result);
  EXPECT_GT(release, deregister);
  EXPECT_LT(lastCardCall, release) << "called through the table after the release";

  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 1u) << "the neighbour's load alone";
  // The neighbour's client must survive, so the probe may remove only the handle it received
  // itself.
  EXPECT_THAT(hostos::RegisteredClients(), ElementsAre(neighbour.client));
  FreeModule(neighbour.module);
}

TEST_F(ConfigProbeTest, EachRunBindsRegistersAndReleasesAfresh) {
  ArrangeCard();
  RunConfigProbe(kActiveKey16);
  // Must be read before the second run, which adds a newer registration and would hide this one.
  const std::uint64_t firstClient = RegisteredClient();
  RunConfigProbe(kActiveKey16);
  const std::uint64_t secondClient = RegisteredClient();

  EXPECT_NE(firstClient, 0u);
  EXPECT_NE(secondClient, 0u);
  // Distinct handles let the checks below tell which run made each deregistration.
  EXPECT_NE(firstClient, secondClient);
  const auto deregistrations = hostos::CallsOf("CardDeregisterClient");
  ASSERT_EQ(deregistrations.size(), 2u);
  EXPECT_EQ(deregistrations[0].Number("client"), firstClient);
  EXPECT_EQ(deregistrations[1].Number("client"), secondClient);
  EXPECT_EQ(hostos::CallCount("LoadModule"), 2u);
  EXPECT_EQ(hostos::CallCount("FreeModule"), 2u);
  EXPECT_EQ(hostos::Module("pcmcia.dll").refCount, 0u);
  // The log is not cleared between the runs, so the complete trace is expected twice in
  // succession. The second run must not reuse or skip anything.
  const std::vector<std::string> run = RegisterLines({0x41, 0xF8, 0x03, 0x47, 0x78, 0x02});
  std::vector<std::string> both = run;
  both.insert(both.end(), run.begin(), run.end());
  EXPECT_THAT(TraceLines(), ElementsAreArray(both));
}

}  // namespace
