// The simulator's stage folders include one way: each folder's README.md says which of the
// others (and whether `platform/host`) it may include, and every file under it keeps to that.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {
namespace fs = std::filesystem;

// The folders named in backquotes in "May include ...;" of a stage's README.
std::set<std::string> Allowed(const std::string& readme) {
  std::string text = readme;
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  const std::size_t from = text.find("ay include ");
  EXPECT_NE(from, std::string::npos) << "no \"May include\" in\n" << readme;
  const std::size_t to = text.find(';', from);
  const std::string list = text.substr(from, to - from);
  std::set<std::string> out;
  const std::regex folder("`([a-z_/]+)`");
  for (std::sregex_iterator it(list.begin(), list.end(), folder), end; it != end; ++it) {
    out.insert((*it)[1]);
  }
  return out;
}

TEST(StageFolders, IncludeOnlyWhatTheirReadmeAllows) {
  const fs::path sim = fs::path(VEXAMF_SOURCE_DIR) / "sim";
  const std::regex include("#include \"((sim/[a-z_]+)|platform/host)/");
  int stages = 0;
  for (const fs::directory_entry& stage : fs::directory_iterator(sim)) {
    if (!stage.is_directory()) continue;
    ++stages;
    const std::string name = "sim/" + stage.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(stage.path() / "README.md"));
    std::set<std::string> allowed = Allowed(simtest::ReadFile(stage.path() / "README.md"));
    allowed.insert(name);
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(stage.path())) {
      const std::string ext = file.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(file.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        EXPECT_TRUE(allowed.count(match[1]) == 1)
            << file.path().lexically_relative(sim.parent_path()).string() << ":" << number
            << " includes " << match[1] << ", which " << name << "/README.md does not allow";
      }
    }
  }
  EXPECT_GE(stages, 7) << "the stage folders were not found under " << sim;
}

}  // namespace
