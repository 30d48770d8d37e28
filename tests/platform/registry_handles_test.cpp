// Open keys as the loader's walk uses them: a handle closed answers kErrorInvalidHandle to every
// operation whichever handles were opened and used around it, and a subkey opened right after it
// was enumerated is the key its name or path names, as any other open finds it.
#include <gmock/gmock.h>

#include "tests/support/host_fixture.h"

namespace {

class RegistryHandlesTest : public testsupport::HostTest {};

// Every operation on a handle, as status codes: the value read, the first subkey enumerated, a
// subkey opened (and closed again) and the handle closed.
struct Answers {
  u32 query;
  u32 enumerate;
  u32 open;
  u32 close;
};

Answers Answer(KeyHandle key) {
  Answers answers{};
  u32 size = 4;
  u8 data[4];
  answers.query = RegQueryValueEx(key, u"Order", nullptr, nullptr, data, &size);
  char16_t name[16];
  u32 capacity = 16;
  answers.enumerate = EnumSubkey(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr);
  KeyHandle below = nullptr;
  answers.open = RegOpenKeyEx(key, u"Below", 0, 0, &below);
  if (answers.open == kErrorSuccess) CloseKey(below);
  answers.close = CloseKey(key);
  return answers;
}

MATCHER_P(AllAre, code, "") {
  return arg.query == code && arg.enumerate == code && arg.open == code && arg.close == code;
}

TEST_F(RegistryHandlesTest, AClosedHandleIsInvalidWhicheverWasUsedLast) {
  struct Case {
    const char* label;
    // Before `closed` is closed: the handles used in turn (0 = parent, 1 = child, 2 = other).
    std::vector<int> used;
    int closed;
  };
  const Case cases[] = {
      {"the handle opened last", {}, 1},
      {"the handle opened last, after the others were used", {0, 2, 1}, 1},
      {"a handle used since another was opened", {1, 0}, 0},
      {"a handle used before the others", {0, 1, 2}, 0},
      {"a handle neither opened nor used last", {2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hostos::Reset();
    for (const char* key : {"Drivers\\Parent", "Drivers\\Parent\\Child", "Drivers\\Other"}) {
      hostos::SetNumber(key, "Order", 1);
      hostos::SetNumber(std::string(key) + "\\Below", "Order", 2);
    }
    KeyHandle parent = testsupport::OpenKey(u"Drivers\\Parent");
    KeyHandle other = testsupport::OpenKey(u"Drivers\\Other");
    KeyHandle child = nullptr;
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(RegOpenKeyEx(parent, u"Child", 0, 0, &child), kErrorSuccess);
    const KeyHandle handles[3] = {parent, child, other};
    for (int used : c.used) {
      u32 size = 4;
      u8 data[4];
      ASSERT_EQ(RegQueryValueEx(handles[used], u"Order", nullptr, nullptr, data, &size), kErrorSuccess);
    }
    ASSERT_EQ(CloseKey(handles[c.closed]), kErrorSuccess);
    EXPECT_THAT(Answer(handles[c.closed]), AllAre(kErrorInvalidHandle));
    for (int i = 0; i < 3; ++i) {
      if (i == c.closed) continue;
      SCOPED_TRACE(i);
      EXPECT_THAT(Answer(handles[i]), AllAre(kErrorSuccess));
    }
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
  }
}

TEST_F(RegistryHandlesTest, NullAndUnknownHandlesAreInvalid) {
  hostos::SetNumber("Drivers\\Parent", "Order", 1);
  KeyHandle parent = testsupport::OpenKey(u"Drivers\\Parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_THAT(Answer(nullptr), AllAre(kErrorInvalidHandle));
  EXPECT_THAT(Answer(reinterpret_cast<KeyHandle>(std::uintptr_t{0x7FFFFFF0})), AllAre(kErrorInvalidHandle));
  EXPECT_EQ(CloseKey(parent), kErrorSuccess);
}

// What an open by a name or path finds right after EnumSubkey gave the subkey at index 1.
TEST_F(RegistryHandlesTest, AnOpenAfterAnEnumerationFindsWhatItsPathNames) {
  struct Case {
    const char16_t* path;
    u32 status;
    std::uint32_t order;  // of the key opened
  };
  const Case cases[] = {
      {u"Second", kErrorSuccess, 2},
      {u"SECOND", kErrorSuccess, 2},
      {u"Second\\", kErrorSuccess, 2},
      {u"Second\\Below", kErrorSuccess, 3},
      {u"First", kErrorSuccess, 1},
      {u"Secon", kErrorFileNotFound, 0},
      {u"Second\\\\Below", kErrorBadPathName, 0},
      {u"", kErrorSuccess, 9},  // the key itself
  };
  hostos::SetNumber("Drivers\\Parent", "Order", 9);
  hostos::SetNumber("Drivers\\Parent\\First", "Order", 1);
  hostos::SetNumber("Drivers\\Parent\\Second", "Order", 2);
  hostos::SetNumber("Drivers\\Parent\\Second\\Below", "Order", 3);
  KeyHandle parent = testsupport::OpenKey(u"Drivers\\Parent");
  ASSERT_NE(parent, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(hostos::ToUtf8(c.path));
    char16_t name[16];
    u32 capacity = 16;
    ASSERT_EQ(EnumSubkey(parent, 1, name, &capacity, nullptr, nullptr, nullptr, nullptr), kErrorSuccess);
    ASSERT_EQ(hostos::ToUtf8(name), "Second");
    KeyHandle key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(parent, c.path, 0, 0, &key), c.status);
    if (c.status != kErrorSuccess) continue;
    u32 order = 0;
    u32 size = sizeof order;
    EXPECT_EQ(RegQueryValueEx(key, u"Order", nullptr, nullptr, reinterpret_cast<u8*>(&order), &size),
              kErrorSuccess);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(CloseKey(key), kErrorSuccess);
  }
  EXPECT_EQ(CloseKey(parent), kErrorSuccess);
  EXPECT_EQ(hostos::OpenKeyCount(), 0u);
}

// An open made to fail opens nothing, whatever result it is given (a fault's result may be 0): the
// caller's handle is null, as the log then shows where it is used, not what its variable held.
TEST_F(RegistryHandlesTest, AnOpenMadeToFailLeavesTheHandleNull) {
  hostos::SetNumber("Drivers\\Parent", "Order", 1);
  for (const std::uint64_t result : {std::uint64_t{kErrorSuccess}, std::uint64_t{kErrorFileNotFound}}) {
    SCOPED_TRACE(result);
    hostos::ResetAllButRegistry();
    hostos::FailAt("RegOpenKeyEx", 1, result);
    auto* const stale = reinterpret_cast<KeyHandle>(std::uintptr_t{0x5a5a50});
    KeyHandle key = stale;
    EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\Parent", 0, 0, &key), result);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(hostos::OpenKeyCount(), 0u);
    EXPECT_EQ(CloseKey(key), kErrorInvalidHandle);
  }
}

}  // namespace
