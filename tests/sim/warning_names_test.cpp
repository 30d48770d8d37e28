// Every warning name the simulator raises (sim/diagnostics/warning_names.h) is in the catalogue
// that -Wno-NAME, --help and the README draw from, once.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "sim/diagnostics/catalogue.h"
#include "sim_process.h"

namespace {

TEST(WarningNames, EachNameRaisedIsInTheCatalogueOnce) {
  const std::string header =
      simtest::ReadFile(std::string(VEXAMF_SOURCE_DIR) + "/sim/diagnostics/warning_names.h");
  const std::regex constant(R"re(inline constexpr char k\w+\[\] = "([a-z-]+)";)re");
  std::size_t names = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it) {
    ++names;
    EXPECT_TRUE(sim::IsWarningName((*it)[1].str())) << (*it)[1] << " is not in the catalogue";
  }
  EXPECT_GT(names, 10u) << "the header's constants were not found";
  std::map<std::string, int> seen;
  for (const sim::WarningKind& kind : sim::WarningCatalogue()) ++seen[kind.name];
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(seen.size(), names) << "a catalogued warning that nothing raises, or the reverse";
}

}  // namespace
