// What the driver's libraries export and what they need.
#include <gmock/gmock.h>

#include <regex>
#include <sstream>

#include "tests/e2e/driver_library.h"

namespace {

using ::testing::UnorderedElementsAre;

// Each line of nm is split into address, kind and name. This relies on --defined-only: undefined
// symbols have no address, and such a line would shift every field after it.
std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::istringstream lines(e2e::CommandOutput("nm -D --defined-only " + library));
  std::vector<std::string> names;
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.push_back(name);
  return names;
}

// Takes the text in brackets from lines marked (NEEDED), so "(NEEDED) Shared library: [libm.so.6]"
// gives "libm.so.6". Only direct dependencies are listed, not what those need in turn.
std::vector<std::string> NeededLibraries(const std::string& library) {
  std::istringstream lines(e2e::CommandOutput("readelf -d " + library));
  std::vector<std::string> needed;
  const std::regex entry(R"(\(NEEDED\).*\[(.*)\])");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, entry)) needed.push_back(match[1]);
  }
  return needed;
}

// The match is exact in both directions: a missing export fails it, and so does a helper that
// becomes visible by accident.
TEST(Exports, BothLibrariesExportExactlyTheEntryPointsAndTheEntryRoutine) {
  for (const char* library : {VEXAMF_PRODUCT_LIBRARY, VEXAMF_TRACED_LIBRARY}) {
    SCOPED_TRACE(library);
    EXPECT_THAT(DefinedDynamicSymbols(library),
                UnorderedElementsAre("Init", "Deinit", "Enum", "DllEntry"));
  }
}

TEST(Exports, ProductLibraryNeedsTheEmulatedOsAndNothingButRuntimeSupport) {
  const std::vector<std::string> needed = NeededLibraries(VEXAMF_PRODUCT_LIBRARY);
  EXPECT_THAT(needed, ::testing::Contains("libvexamf_hostos.so"));
  // The sanitizer build adds its run-time libraries; nothing else may come in.
  const std::regex runtime(R"(lib(c|m|gcc_s|asan|ubsan|stdc\+\+)\.so(\.[0-9]+)*)");
  for (const std::string& library : needed) {
    if (library != "libvexamf_hostos.so") {
      EXPECT_TRUE(std::regex_match(library, runtime)) << library;
    }
  }
}

}  // namespace
