// The call log read in place (CallRef), handed to a listener in log order, and forgotten when it
// is not to be kept: the calls are made through the platform operations, as the driver makes them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_os.h"
#include "tests/support/host_fixture.h"

namespace {

using testsupport::HostTest;

class CallLogTest : public HostTest {};

// A few calls of different shapes: texts given late, a failure, an injected result.
void MakeCalls(const std::string& subkey = "a") {
  hostos::SetNumber("Drivers\\K\\" + subkey, "Order", 7);
  KeyHandle key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\K", 0, 0, &key), 0u);
  char16_t name[16];
  u32 capacity = 16;
  EXPECT_EQ(EnumSubkey(key, 0, name, &capacity, nullptr, nullptr, nullptr, nullptr), 0u);
  capacity = 16;
  EXPECT_EQ(EnumSubkey(key, 1, name, &capacity, nullptr, nullptr, nullptr, nullptr), 259u);
  hostos::FailAt("CloseKey", 1, 6);
  EXPECT_EQ(CloseKey(key), 6u);
}

TEST_F(CallLogTest, CallRefReadsWhatCallShows) {
  MakeCalls();
  const std::vector<hostos::Call>& calls = hostos::Calls();
  ASSERT_EQ(calls.size(), 4u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const hostos::CallRef ref = hostos::LoggedCall(i);
    SCOPED_TRACE(hostos::Describe(calls[i]));
    EXPECT_EQ(ref.OpName(), calls[i].op);
    EXPECT_EQ(ref.Op(), hostos::OpCode(calls[i].op));
    EXPECT_EQ(ref.Result(), calls[i].result);
    EXPECT_EQ(ref.Injected(), calls[i].injected);
    EXPECT_EQ(hostos::Describe(ref.Build()), hostos::Describe(calls[i]));
    for (const auto& [name, value] : calls[i].args) {
      EXPECT_TRUE(ref.Has(name));
      EXPECT_EQ(ref.Number(name), calls[i].Number(name)) << name;
      EXPECT_EQ(ref.Text(name), calls[i].Text(name)) << name;
    }
    EXPECT_FALSE(ref.Has("no such argument"));
  }
  EXPECT_EQ(hostos::LoggedCall(1).Text("found"), "a");
  EXPECT_EQ(hostos::LoggedCall(0).Number("key"), hostos::LoggedCall(3).Number("key"));
}

TEST_F(CallLogTest, ListenerSeesEachCallOnceReturnedInLogOrder) {
  std::vector<std::string> seen;
  hostos::SetCallListener([&](const hostos::CallRef& call) {
    seen.push_back(std::string(call.OpName()) + "=" + std::to_string(call.Result()));
  });
  // An outer call still in progress holds back the call made inside it.
  const std::size_t outer = hostos::BeginCall("Outer", {});
  MakeCalls();
  EXPECT_TRUE(seen.empty());
  hostos::AddArg(outer, "late", std::uint64_t{5});
  hostos::EndCall(outer, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"Outer=1", "RegOpenKeyEx=0", "EnumSubkey=0",
                                            "EnumSubkey=259", "CloseKey=6"}));
  EXPECT_EQ(hostos::Calls()[0].Number("late"), 5u);
}

std::vector<std::string> Described(const std::vector<hostos::Call>& calls) {
  std::vector<std::string> described;
  for (const hostos::Call& call : calls) described.push_back(hostos::Describe(call));
  return described;
}

// The calls moved out of the log are those it showed, and the log goes on after them: a call
// still in progress ends, later calls come, and it shows them all in order, built afresh, with
// what the call in progress was given after the take.
TEST_F(CallLogTest, CallsTakenFromTheLogAreTheOnesItShowedAndItGoesOnAfter) {
  const std::size_t outer = hostos::BeginCall("Outer", {});
  MakeCalls();
  const std::vector<std::string> shown = Described(hostos::Calls());  // built, and kept built
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(Described(hostos::TakeCalls()), shown);

  hostos::AddArg(outer, "late", std::uint64_t{5});
  hostos::EndCall(outer, 1);
  for (std::uint64_t i = 0; i < 3; ++i) {
    const std::size_t later = hostos::BeginCall("Later", {{"name", std::string("n") + char('0' + i)},
                                                          {"i", i}});
    hostos::EndCall(later, 10 + i);
  }
  const std::vector<std::string> all = Described(hostos::Calls());
  ASSERT_EQ(all.size(), 8u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], hostos::Describe(hostos::LoggedCall(i).Build())) << i;
  }
  EXPECT_EQ(hostos::Calls()[0].Number("late"), 5u);
  EXPECT_EQ(hostos::Calls()[0].result, 1u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 1, all.begin() + 5),
            std::vector<std::string>(shown.begin() + 1, shown.end()));
  EXPECT_EQ(hostos::Calls()[6].Text("name"), "n1");
  EXPECT_EQ(hostos::Calls()[7].result, 12u);
  EXPECT_EQ(Described(hostos::TakeCalls()), all);
  EXPECT_EQ(Described(hostos::Calls()), all) << "taken twice, built again";
}

TEST_F(CallLogTest, ALogThatKeepsNoCallsForgetsThemOnceSeen) {
  std::vector<std::string> found;
  hostos::SetCallListener([&](const hostos::CallRef& call) {
    if (call.Has("found")) found.push_back(call.Text("found"));
  });
  hostos::KeepCalls(false);
  MakeCalls();
  EXPECT_EQ(found, std::vector<std::string>{"a"});
  EXPECT_EQ(hostos::Calls().size(), 4u);  // counted all the same
  EXPECT_EQ(hostos::CallCount("EnumSubkey"), 2u);
  EXPECT_TRUE(hostos::FaultFired());
  EXPECT_DEATH(hostos::LoggedCall(0), "forgotten");
  EXPECT_DEATH((void)hostos::Calls().Vector(), "does not keep its calls");
  hostos::Reset();  // keeps calls again
  MakeCalls();
  EXPECT_EQ(hostos::Calls().size(), 4u);
  EXPECT_EQ(hostos::Calls()[1].Text("found"), "a");
}

// A log that keeps no calls drops them from its memory a batch at a time, but forgets each one
// as soon as the listener has seen it: around a batch's end, a call just seen is refused, one
// in progress is still read, and every call reaches the listener with its own arguments.
TEST_F(CallLogTest, AForgottenCallIsRefusedWhereverItsBatchEnds) {
  for (const std::size_t calls : {1u, 63u, 64u, 65u, 129u, 300u}) {
    SCOPED_TRACE(calls);
    hostos::Reset();
    std::size_t seen = 0;
    std::size_t wrong = 0;
    const hostos::ArgName size("size");
    hostos::SetCallListener([&](const hostos::CallRef& call) {
      if (call.Number(size) != seen) ++wrong;
      ++seen;
    });
    hostos::KeepCalls(false);
    for (std::size_t i = 0; i < calls; ++i) {
      u32 room = static_cast<u32>(i);
      RegQueryValueEx(LOCAL_MACHINE_ROOT, u"v", nullptr, nullptr, nullptr, &room);
    }
    EXPECT_EQ(seen, calls);
    EXPECT_EQ(wrong, 0u);
    EXPECT_DEATH(hostos::LoggedCall(calls - 1), "forgotten");
    EXPECT_DEATH(hostos::LoggedCall(0), "forgotten");
    const std::size_t outer = hostos::BeginCall("Outer", {{"first", std::uint64_t{calls}}});
    EXPECT_EQ(outer, calls);
    EXPECT_EQ(hostos::LoggedCall(outer).Number("first"), calls);
    hostos::EndCall(outer, 0);
    EXPECT_EQ(seen, calls + 1);
    EXPECT_DEATH(hostos::LoggedCall(outer), "forgotten");
  }
}

// What a listener reads of every call, and the Call each builds: the same whether the log keeps
// its calls (arguments encoded) or not (flat entries), for texts of every kind.
std::vector<std::string> SeenWhenKeeping(bool keep) {
  hostos::Reset();
  std::vector<std::string> seen;
  const hostos::ArgName found("found");
  const hostos::ArgName name("name");
  hostos::SetCallListener([&](const hostos::CallRef& call) {
    const std::optional<std::string_view> view = call.TextView(name);
    seen.push_back(hostos::Describe(call.Build()) + " found=" + call.Text(found) +
                   " name=" + std::to_string(call.Text(name).size()) +
                   (view ? " in place" : ""));
  });
  hostos::KeepCalls(keep);
  const std::size_t outer = hostos::BeginCall("Outer", {{"first", std::uint64_t{1}}});
  MakeCalls("\u00e9t\u00e9");  // enumerated as UTF-16 beyond ASCII
  // A name longer than a chunk of the log could take in one run.
  const std::u16string longName(600000, u'n');
  KeyHandle key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, longName.c_str(), 0, 0, &key), 2u);
  hostos::AddArg(outer, "late", std::string("given after the calls inside"));
  hostos::EndCall(outer, 3);
  return seen;
}

TEST_F(CallLogTest, AFlatLogReadsAsAnEncodedOne) {
  const std::vector<std::string> kept = SeenWhenKeeping(true);
  const std::vector<std::string> flat = SeenWhenKeeping(false);
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(flat, kept);
  EXPECT_NE(kept[0].find("late=given after the calls inside"), std::string::npos) << kept[0];
  EXPECT_NE(kept[2].find("found=\u00e9t\u00e9"), std::string::npos) << kept[2];
  EXPECT_NE(kept[5].find("name=600000"), std::string::npos);
}

// A UTF-16 name reads back as the driver gave it wherever its first unit beyond ASCII is, in a
// log that keeps its calls and in one that does not.
TEST_F(CallLogTest, AWideNameReadsBackWhereverItsFirstUnitBeyondAsciiIs) {
  const std::u16string ascii = u"abcdefghij";
  for (bool keep : {true, false}) {
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
      SCOPED_TRACE((keep ? "kept, " : "flat, ") + std::to_string(at));
      std::u16string name = ascii;
      if (at < name.size()) name[at] = at % 2 == 0 ? u'\u00e9' : u'\u0100';
      hostos::Reset();
      std::vector<std::string> seen;
      const hostos::ArgName argName("name");
      hostos::SetCallListener([&](const hostos::CallRef& call) { seen.push_back(call.Text(argName)); });
      hostos::KeepCalls(keep);
      KeyHandle key = nullptr;
      EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, name.c_str(), 0, 0, &key), 2u);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0], hostos::ToUtf8(std::u16string_view(name)));
    }
  }
}

// A name reads back whole whatever its length: short ones are kept in the argument's own entry,
// longer ones in the log's stream of bytes. Read as a view, as a text and in the built call, once
// every call has returned (held back by one in progress), in a log that keeps none and in one
// that keeps them all; each name given late as well, as the subkey's name EnumSubkey found.
TEST_F(CallLogTest, ANameReadsBackWholeWhateverItsLength) {
  const std::size_t lengths[] = {0, 1, 3, 4, 5, 15, 16, 17, 64, 65, 200};
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "flat");
    hostos::Reset();
    std::vector<std::string> names;
    for (const std::size_t length : lengths) {
      std::string name(length, 'x');
      for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + (length + i) % 26);
      if (length != 0) hostos::CreateKey("Drivers\\K\\" + name);
      names.push_back(name);
    }
    std::vector<std::string> opened;
    std::vector<std::string> found;
    const hostos::ArgName nameArg("name");
    const hostos::ArgName foundArg("found");
    hostos::SetCallListener([&](const hostos::CallRef& call) {
      if (call.OpName() == "RegOpenKeyEx") {
        const std::optional<std::string_view> view = call.TextView(nameArg);
        const std::string text = call.Text(nameArg);
        EXPECT_EQ(view.value_or("(none)"), text);
        EXPECT_EQ(call.Build().Text("name"), text);
        opened.push_back(text);
      }
      if (call.OpName() == "EnumSubkey" && call.Has(foundArg)) {
        EXPECT_EQ(call.Build().Text("found"), call.Text(foundArg));
        found.push_back(call.Text(foundArg));
      }
    });
    hostos::KeepCalls(keep);
    const std::size_t outer = hostos::BeginCall("Outer", {});
    KeyHandle parent = nullptr;
    ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\K", 0, 0, &parent), kErrorSuccess);
    for (std::size_t i = 0;; ++i) {
      char16_t subkey[256];
      u32 capacity = 256;
      if (EnumSubkey(parent, static_cast<u32>(i), subkey, &capacity, nullptr, nullptr, nullptr,
                     nullptr) != kErrorSuccess) {
        break;
      }
    }
    for (const std::string& name : names) {
      const std::u16string wide = hostos::ToUtf16(name);
      KeyHandle key = nullptr;
      const u32 status = RegOpenKeyEx(parent, wide.c_str(), 0, 0, &key);
      if (status == kErrorSuccess) CloseKey(key);
    }
    CloseKey(parent);
    hostos::EndCall(outer, 0);
    std::vector<std::string> expectedOpened = {"Drivers\\K"};
    expectedOpened.insert(expectedOpened.end(), names.begin(), names.end());
    EXPECT_EQ(opened, expectedOpened);
    const std::vector<std::string> subkeys(names.begin() + 1, names.end());  // all but ""
    EXPECT_EQ(found, subkeys);
    hostos::SetCallListener(nullptr);
  }
}

// One ArgName read from calls that hold its argument at different places, or not at all: it
// looks first where it found the argument last, and must not take another argument for it.
TEST_F(CallLogTest, AnArgNameFindsItsArgumentWhereverACallHoldsIt) {
  const hostos::ArgName key("key");
  std::vector<std::string> seen;
  hostos::SetCallListener([&](const hostos::CallRef& call) {
    const std::string shown = call.Has(key) ? "=" + std::to_string(call.Number(key)) : "";
    seen.push_back(std::string(call.OpName()) + shown);
  });
  hostos::KeepCalls(false);
  hostos::SetNumber("Drivers\\K\\a", "Order", 7);
  KeyHandle key1 = nullptr;
  ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\K", 0, 0, &key1), 0u);  // "key" last
  const auto handle = std::to_string(reinterpret_cast<std::uintptr_t>(key1));
  u32 number = 0;
  u32 size = sizeof number;
  // "key" first
  RegQueryValueEx(key1, u"Order", nullptr, nullptr, reinterpret_cast<u8*>(&number), &size);
  KeyHandle absent = nullptr;
  EXPECT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\None", 0, 0, &absent), 2u);  // none
  EXPECT_EQ(CloseKey(key1), 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"RegOpenKeyEx=" + handle, "RegQueryValueEx=" + handle,
                                            "RegOpenKeyEx", "CloseKey=" + handle}));
}

// More calls and arguments than one chunk of the log holds, read back whole whether the log
// keeps its calls or forgets them (held back here by a call in progress), and again after a
// reset, which keeps the chunks.
TEST_F(CallLogTest, CallsPastAChunkOfTheLogReadBackWhole) {
  constexpr std::size_t kCalls = 70000;  // past a chunk of records, and twice past one of entries
  for (const bool keep : {true, false, false}) {
    SCOPED_TRACE(keep ? "kept" : "forgotten");
    hostos::Reset();
    std::size_t seen = 0;
    std::size_t wrong = 0;
    const hostos::ArgName size("size");
    const hostos::ArgName name("name");
    hostos::SetCallListener([&](const hostos::CallRef& call) {
      if (call.OpName() != "RegQueryValueEx") return;
      const std::optional<std::string_view> text = call.TextView(name);
      if (call.Number(size) != seen || !text || *text != "v" + std::to_string(seen % 10)) ++wrong;
      ++seen;
    });
    hostos::KeepCalls(keep);
    const std::size_t outer = hostos::BeginCall("Outer", {});
    for (std::size_t i = 0; i < kCalls; ++i) {
      u32 room = static_cast<u32>(i);
      const std::u16string value = u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
      RegQueryValueEx(LOCAL_MACHINE_ROOT, value.c_str(), nullptr, nullptr, nullptr, &room);
    }
    hostos::EndCall(outer, 0);
    EXPECT_EQ(seen, kCalls);
    EXPECT_EQ(wrong, 0u);
    if (keep) {
      EXPECT_EQ(hostos::Calls()[kCalls].Number("size"), kCalls - 1);
    }
  }
}

// An argument given as a call returns lands wherever the log's entries end: at the start of a
// chunk too, apart from the call's other arguments at the end of the one before. Held back by a
// call in progress, in a log that keeps no calls, each open is read once they have all returned,
// its handle among its arguments; the calls before the loop move where the chunks' ends fall
// among its calls (each open and close takes six entries), so that one of the runs puts a
// handle at the start of a chunk.
TEST_F(CallLogTest, AnArgumentGivenAsTheCallReturnsReadsBackAtAChunksStart) {
  constexpr std::size_t kOpens = 14000;  // past a chunk of entries, 64-bit or 32-bit
  hostos::SetNumber("Drivers\\K", "Order", 1);
  const hostos::ArgName key("key");
  for (std::size_t shift = 0; shift < 6; ++shift) {
    SCOPED_TRACE(shift);
    hostos::ResetAllButRegistry();
    std::vector<std::uint64_t> opened;
    std::size_t wrong = 0;
    std::size_t seen = 0;
    hostos::SetCallListener([&](const hostos::CallRef& call) {
      if (call.OpName() != "RegOpenKeyEx") return;
      if (seen >= opened.size() || call.Number(key) != opened[seen]) ++wrong;
      ++seen;
    });
    hostos::KeepCalls(false);
    const std::size_t outer = hostos::BeginCall("Outer", {});
    for (std::size_t i = 0; i < shift; ++i) EXPECT_EQ(CloseKey(nullptr), kErrorInvalidHandle);
    for (std::size_t i = 0; i < kOpens; ++i) {
      KeyHandle opening = nullptr;
      ASSERT_EQ(RegOpenKeyEx(LOCAL_MACHINE_ROOT, u"Drivers\\K", 0, 0, &opening), kErrorSuccess);
      opened.push_back(reinterpret_cast<std::uintptr_t>(opening));
      ASSERT_EQ(CloseKey(opening), kErrorSuccess);
    }
    EXPECT_EQ(seen, 0u);  // none returned with every call before it yet
    hostos::EndCall(outer, 0);
    EXPECT_EQ(seen, kOpens);
    EXPECT_EQ(wrong, 0u);
    hostos::SetCallListener(nullptr);
  }
}

// A listener that makes calls of its own as it reads one: each of them reaches it once the call
// it was reading has been seen, in log order, with its own arguments, whether the log keeps its
// calls or not; a log that keeps none forgets them all once they have been seen.
TEST_F(CallLogTest, CallsMadeByTheListenerFollowTheCallItRead) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "forgotten");
    hostos::Reset();
    std::vector<std::string> seen;
    const hostos::ArgName size("size");
    hostos::SetCallListener([&](const hostos::CallRef& call) {
      seen.push_back(std::string(call.OpName()) + "=" + std::to_string(call.Number(size)));
      if (call.OpName() != "CloseKey") return;
      for (u32 room : {11u, 12u}) {
        RegQueryValueEx(LOCAL_MACHINE_ROOT, u"v", nullptr, nullptr, nullptr, &room);
      }
    });
    hostos::KeepCalls(keep);
    MakeCalls();
    u32 room = 13;
    RegQueryValueEx(LOCAL_MACHINE_ROOT, u"v", nullptr, nullptr, nullptr, &room);
    EXPECT_EQ(seen, (std::vector<std::string>{"RegOpenKeyEx=0", "EnumSubkey=0", "EnumSubkey=0",
                                              "CloseKey=0", "RegQueryValueEx=11",
                                              "RegQueryValueEx=12", "RegQueryValueEx=13"}));
    EXPECT_EQ(hostos::Calls().size(), 7u);
    if (!keep) {
      EXPECT_DEATH(hostos::LoggedCall(6), "forgotten");
    }
  }
}

}  // namespace
