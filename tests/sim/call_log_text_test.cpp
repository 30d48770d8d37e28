// The text call log (--calls): texts escaped, the root by name, handles and addresses in hex,
// registry results named beside their numbers, and each call numbered as --fail counts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_process.h"

namespace {

using simtest::Has;

using simtest::kCardReg;

// The call log of Init on the card, with extra arguments.
simtest::Outcome CallLog(const std::vector<std::string>& extra = {}) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", kCardReg);
  std::vector<std::string> args = {"init", "card.reg", "--active-key", "Drivers\\Active\\7",
                                   "--calls"};
  args.insert(args.end(), extra.begin(), extra.end());
  return simtest::RunSim(args, dir.Path());
}

TEST(CallLogText, TheTextCallLogEscapesNamesTheRootAndShowsPointersInHex) {
  const simtest::Outcome outcome = CallLog();
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string log = outcome.out.substr(outcome.out.find("\nCall log (#K: "));
  EXPECT_TRUE(Has(log, "RegOpenKeyEx(parent=HKEY_LOCAL_MACHINE, name=\"Drivers\\Active\\7\", "))
      << log;
  EXPECT_TRUE(Has(log, "text=\"GetCardHandle: RegQueryValueEx(Sckt) Val = 1\\r\\n\")")) << log;
  EXPECT_TRUE(Has(log, "\n  #1   LoadModule(name=\"pcmcia.dll\") = 0x")) << log;
  EXPECT_TRUE(Has(log, "\n  #1   CloseKey(key=0x")) << log;
  EXPECT_TRUE(Has(log, "\n  #2   CloseKey(key=0x")) << log;
  EXPECT_TRUE(Has(log, "name=\"Order\", ")) << log;
  EXPECT_FALSE(Has(log, "\r")) << "no raw control characters";
}
// Each line's #K is what --fail OP:K takes: failing the call a line names marks that very line.
TEST(CallLogText, TheCallLogNumbersEachCallAsFailCountsThem) {
  const simtest::Outcome plain = CallLog();
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::size_t at = plain.out.find("  #3   RegQueryValueEx(");
  ASSERT_NE(at, std::string::npos) << plain.out;
  const std::string line = plain.out.substr(at, plain.out.find('\n', at) - at);
  const simtest::Outcome failed = CallLog({"--fail", "RegQueryValueEx:3:5"});
  // The same call (its number, key and value name), now failed.
  const std::string call = line.substr(0, line.find('"', line.find("name=\"") + 6) + 1);
  const std::size_t found = failed.out.find(call);
  ASSERT_NE(found, std::string::npos) << call << "\n" << failed.out;
  const std::string again = failed.out.substr(found, failed.out.find('\n', found) - found);
  const std::string failure = ") = 5 (access denied), injected";
  EXPECT_TRUE(again.size() > failure.size() &&
              again.compare(again.size() - failure.size(), failure.size(), failure) == 0)
      << again;
}
TEST(CallLogText, RegistryResultsAreNamedBesideTheirNumbers) {
  const simtest::ScratchDir dir;
  simtest::WriteFile(dir.Path() / "card.reg", kCardReg);
  const simtest::Outcome outcome =
      simtest::RunSim({"enum", "card.reg", "--key", "Drivers\\Gone", "--calls"}, dir.Path());
  EXPECT_EQ(outcome.status, 3);
  EXPECT_TRUE(Has(outcome.out, "could not be opened (error 2: file not found)")) << outcome.out;
  EXPECT_TRUE(
      Has(outcome.out, "name=\"Drivers\\Gone\", options=0, access=0) = 2 (file not found)\n"))
      << outcome.out;
}

}  // namespace
