// The emulated Card Services, reached as the driver reaches it: "pcmcia.dll" through the module
// loader, its entry points by name.
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "platform/card_services.h"
#include "tests/probe/probe_test_support.h"
#include "tests/support/host_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The bytes differ, so a swapped pair would show: the log must read "0201".
constexpr CardSocketHandle kSocket = {{0x02, 0x01}};

// Gives registrations a callback whose address the tests can look for in the log.
u32 IgnoreEvents(u32, CardSocketHandle, void*) { return 0; }

// The entry points belong to the loaded module and may be used only until it is freed. There is no
// destructor, so each test frees the module itself.
struct CardServices {
  ModuleHandle module = nullptr;
  CardRegisterClientFn registerClient = nullptr;
  CardDeregisterClientFn deregisterClient = nullptr;
  CardAccessConfigurationRegisterFn access = nullptr;
};

CardServices Load() {
  CardServices cs;
  cs.module = LoadModule(u"pcmcia.dll");
  // Without the library all three entry points stay null, and the caller can tell by the null
  // module.
  if (cs.module == nullptr) return cs;
  cs.registerClient =
      reinterpret_cast<CardRegisterClientFn>(FindEntry(cs.module, u"CardRegisterClient"));
  cs.deregisterClient =
      reinterpret_cast<CardDeregisterClientFn>(FindEntry(cs.module, u"CardDeregisterClient"));
  cs.access = reinterpret_cast<CardAccessConfigurationRegisterFn>(
      FindEntry(cs.module, u"CardAccessConfigurationRegister"));
  return cs;
}

// Takes the record by value, so the entry point gets the address of a private copy. The default
// holds the same values the probe registers with.
CardClientHandle Register(const CardServices& cs, CardRegisterParams params = {0x1C, 0xFFFF, 0}) {
  return cs.registerClient(IgnoreEvents, &params);
}

class EmulatedCardServicesTest : public testsupport::HostTest {};

TEST_F(EmulatedCardServicesTest, AfterResetExportsExactlyTheTwentySixNames) {
  // Changes all three settings at once: library absent, one name missing, registrations refused.
  // If Reset left the first two in place, the checks below would fail.
  hostos::SetCardServices({false, {"CardPowerOn"}, 5});
  hostos::Reset();  // forgets that
  ModuleHandle module = LoadModule(u"pcmcia.dll");
  ASSERT_NE(module, nullptr);
  // A set drops duplicates, so its final size equals the number of names only if no two of them
  // share an address.
  std::set<EntryAddress> addresses;
  for (const char16_t* name : kCardServicesEntryNames) {
    SCOPED_TRACE(hostos::ToUtf8(name));
    EntryAddress entry = FindEntry(module, name);
    EXPECT_NE(entry, nullptr);
    addresses.insert(entry);
  }
  EXPECT_EQ(addresses.size(), std::size_t{kCardServicesEntryCount}) << "entry points shared";
  EXPECT_EQ(FindEntry(module, u"CardGetStatusEx"), nullptr);
  EXPECT_EQ(FindEntry(module, u"cardregisterclient"), nullptr) << "export names are exact";
  FreeModule(module);
}

TEST_F(EmulatedCardServicesTest, ConfigurationDecidesWhetherTheLibraryAndEachNameExist) {
  struct Row {
    const char* name;
    std::function<void()> arrange;
    bool loads;
    // Must follow the order of kCardServicesEntryNames, because the names are collected in that
    // order and compared as a list.
    std::vector<std::string> missing;
  };
  const Row rows[] = {
      {"Absent",
       [] {
         hostos::SetCardServices({false, {}, 0});
       },
       false,
       {}},
      {"AbsentWhileUnknownModulesExist",
       [] {
         // Letting unknown modules load must not bring back a library that was explicitly
         // configured as absent.
         hostos::SetUnknownModulesExist(true);
         hostos::SetCardServices({false, {}, 0});
       },
       false,
       {}},
      {"PresentAgain",
       [] {
         // The second call replaces the first setting entirely, so the library is there again.
         hostos::SetCardServices({false, {}, 0});
         hostos::SetCardServices({true, {}, 0});
       },
       true,
       {}},
      {"TwoNamesLeftOut",
       [] {
         hostos::SetCardServices({true, {"CardRegisterClient", "CardPowerOff"}, 0});
       },
       true,
       {"CardRegisterClient", "CardPowerOff"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the settings of the row before, such as the one that lets unknown modules exist.
    hostos::Reset();
    row.arrange();
    ModuleHandle module = LoadModule(u"pcmcia.dll");
    ASSERT_EQ(module != nullptr, row.loads);
    // The absence was already confirmed above, and there is nothing to look up or free.
    if (module == nullptr) continue;
    std::vector<std::string> missing;
    for (const char16_t* name : kCardServicesEntryNames) {
      if (FindEntry(module, name) == nullptr) missing.push_back(hostos::ToUtf8(name));
    }
    EXPECT_EQ(missing, row.missing);
    FreeModule(module);
  }
}

TEST_F(EmulatedCardServicesTest, AcceptedClientsGetDistinctHandlesUntilDeregistered) {
  const CardServices cs = Load();
  CardClientHandle first = Register(cs, {0x1C, 0xFFFF, 0});
  // Each field has its own value, so swapped fields or a wrong byte order show in the record:
  // 0x0001 is logged as 0100, 0x00F0 as f000 and 0x12345678 as 78563412.
  CardClientHandle second = Register(cs, {0x0001, 0x00F0, 0x12345678});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The clients are listed in the order they registered.
  EXPECT_THAT(hostos::RegisteredClients(),
              ElementsAre(testsupport::AsNumber(first), testsupport::AsNumber(second)));

  const auto registrations = hostos::CallsOf("CardRegisterClient");
  ASSERT_EQ(registrations.size(), 2u);
  EXPECT_EQ(registrations[0].Number("attributes"), 0x1Cu);
  EXPECT_EQ(registrations[0].Number("event_mask"), 0xFFFFu);
  EXPECT_EQ(registrations[0].Number("client_data"), 0u);
  EXPECT_EQ(registrations[0].Text("record"), "1c00ffff00000000");
  EXPECT_EQ(registrations[0].Number("callback"),
            hostos::ShownAddress(reinterpret_cast<const void*>(&IgnoreEvents)));
  EXPECT_EQ(registrations[1].Text("record"), "0100f00078563412");
  EXPECT_EQ(registrations[1].result, testsupport::AsNumber(second));

  EXPECT_EQ(cs.deregisterClient(first), 0u);
  // Removing the first client leaves the second one registered, with its handle unchanged.
  EXPECT_THAT(hostos::RegisteredClients(), ElementsAre(testsupport::AsNumber(second)));
  // A handle that has been given back is unknown from then on, so using it again returns an error.
  EXPECT_NE(cs.deregisterClient(first), 0u) << "deregistered twice";
  EXPECT_EQ(hostos::CallsOf("CardDeregisterClient")[0].Number("client"),
            testsupport::AsNumber(first));
  EXPECT_EQ(cs.deregisterClient(second), 0u);
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());
  FreeModule(cs.module);
}

TEST_F(EmulatedCardServicesTest, RefusalGivesNoHandleAndSetsTheLastErrorQuietly) {
  hostos::SetCardServices({true, {}, 1167});
  const CardServices cs = Load();
  // Taken after Load, whose own calls are logged too, so that only the registration is counted.
  const std::size_t before = hostos::Calls().size();
  EXPECT_EQ(Register(cs), nullptr);
  ASSERT_EQ(hostos::Calls().size(), before + 1) << "the refusal logged more than its own call";
  EXPECT_EQ(hostos::Calls().back().op, "CardRegisterClient");
  // Reading the error adds a log entry of its own, so this has to follow the checks on the log's
  // size and last entry.
  EXPECT_EQ(LastErrorCode(), 1167u);
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());
  FreeModule(cs.module);
}

TEST_F(EmulatedCardServicesTest, InjectedRegistrationResultRecordsNoClient) {
  // The fault is tied to the first call of this one name, so the calls made by Load do not use it
  // up.
  hostos::FailAt("CardRegisterClient", 1, 0);
  const CardServices cs = Load();
  EXPECT_EQ(Register(cs), nullptr);
  // The log marks the result as injected, which tells it from a refusal set through
  // SetCardServices.
  EXPECT_TRUE(hostos::CallsOf("CardRegisterClient")[0].injected);
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());
  EXPECT_NE(Register(cs), nullptr) << "only the first call was to fail";
  FreeModule(cs.module);
}

TEST_F(EmulatedCardServicesTest, RegisterAccessReadsWritesOrFailsWithoutTouchingTheByte) {
  hostos::SetCardRegister(5, 0xF8);
  hostos::FailCardRegister(6);
  const CardServices cs = Load();
  CardClientHandle client = Register(cs);
  // A handle that no registration returned.
  CardClientHandle stranger = reinterpret_cast<CardClientHandle>(std::uintptr_t{0x77});
  struct Row {
    const char* name;
    CardClientHandle client;
    u32 direction;
    u32 offset;
    // On failure the byte must come back as it went in. The odd value 0xA5 also shows that an
    // unset register really stores a zero.
    u8 in;
    bool ok;
    u8 out;
  };
  // The rows run in order against one card without a reset: the read at offset 21 expects the 0x3C
  // that the row before it wrote.
  const Row rows[] = {
      {"ReadsASetRegister", client, 0, 5, 0xA5, true, 0xF8},
      {"UnsetRegisterReadsZero", client, 0, 22, 0xA5, true, 0x00},
      {"WritesARegister", client, 1, 21, 0x3C, true, 0x3C},
      {"ReadsWhatWasWritten", client, 0, 21, 0xA5, true, 0x3C},
      {"FailingRegister", client, 0, 6, 0xA5, false, 0xA5},
      {"UnknownClient", stranger, 0, 5, 0xA5, false, 0xA5},
      {"UnknownDirection", client, 2, 5, 0xA5, false, 0xA5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    u8 value = row.in;
    const u32 status = cs.access(row.client, kSocket, row.direction, row.offset, &value);
    // Only zero or nonzero matters here; the exact failure code is left open, though the log must
    // hold the same one.
    EXPECT_EQ(status == 0, row.ok);
    EXPECT_EQ(value, row.out);
    const hostos::Call& call = hostos::Calls().back();
    EXPECT_EQ(call.op, "CardAccessConfigurationRegister");
    EXPECT_EQ(call.Number("client"), testsupport::AsNumber(row.client));
    EXPECT_EQ(call.Text("socket"), "0201");
    EXPECT_EQ(call.Number("direction"), row.direction);
    EXPECT_EQ(call.Number("offset"), row.offset);
    // The log records the byte as it stands after the call: F8 for the first row, but still A5
    // when the access fails.
    EXPECT_EQ(call.Number("value"), row.out);
    EXPECT_EQ(call.Number("ok"), row.ok ? 1u : 0u);
    EXPECT_EQ(call.result, status);
  }
  cs.deregisterClient(client);
  FreeModule(cs.module);
}

TEST_F(EmulatedCardServicesTest, InjectedAccessFailureLeavesTheByteAndReturnsTheFault) {
  hostos::SetCardRegister(0, 0x41);
  // Register 0 is readable, so the first access fails only through the injected 0x23, which comes
  // back as the status. The second access succeeds and delivers 0x41.
  hostos::FailAt("CardAccessConfigurationRegister", 1, 0x23);
  const CardServices cs = Load();
  CardClientHandle client = Register(cs);
  u8 value = 0xA5;
  EXPECT_EQ(cs.access(client, kSocket, 0, 0, &value), 0x23u);
  EXPECT_EQ(value, 0xA5);
  EXPECT_EQ(hostos::Calls().back().Number("ok"), 0u);
  EXPECT_EQ(cs.access(client, kSocket, 0, 0, &value), 0u);
  EXPECT_EQ(value, 0x41);
  cs.deregisterClient(client);
  FreeModule(cs.module);
}

TEST_F(EmulatedCardServicesTest, UncalledEntryPointsLogTheirName) {
  ModuleHandle module = LoadModule(u"pcmcia.dll");
  using Uncalled = u32 (*)();
  for (const char16_t* name : {u"CardGetStatus", u"CardPowerOff"}) {
    SCOPED_TRACE(hostos::ToUtf8(name));
    // The entries are called without arguments, as only the name they log is checked.
    reinterpret_cast<Uncalled>(FindEntry(module, name))();
    EXPECT_EQ(hostos::Calls().back().op, hostos::ToUtf8(name));
  }
  FreeModule(module);
}

TEST_F(EmulatedCardServicesTest, ResetForgetsClientsRegistersAndFailures) {
  hostos::SetCardRegister(0, 0x41);
  hostos::FailCardRegister(5);
  // Neither the client nor the module is given back here, so Reset finds a client still
  // registered.
  Register(Load());
  ASSERT_EQ(hostos::RegisteredClients().size(), 1u);
  hostos::Reset();
  EXPECT_THAT(hostos::RegisteredClients(), IsEmpty());
  // The library is loaded and a client registered anew, since the earlier registration was
  // forgotten.
  const CardServices cs = Load();
  CardClientHandle client = Register(cs);
  // Register 0 held 0x41 and register 5 was set to fail. After the reset both accesses succeed and
  // read zero, the value of an unset register.
  for (u32 offset : {0u, 5u}) {
    SCOPED_TRACE(offset);
    u8 value = 0xA5;
    EXPECT_EQ(cs.access(client, kSocket, 0, offset, &value), 0u);
    EXPECT_EQ(value, 0u);
  }
  cs.deregisterClient(client);
  FreeModule(cs.module);
}

}  // namespace
