// scripts/example.sh and scripts/install.sh as a new user meets them: before each stage they say
// what comes (on standard error), the build's own progress lines pass through to standard error,
// and standard output holds the report alone. They run in a copy of the scripts folder, beside
// stand-ins for the programs they start, each of which logs what it was asked and prints what
// the real one would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell_words.h"

namespace {
namespace fs = std::filesystem;

using testsupport::Quote;
using testsupport::ReadFile;

void WriteProgram(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexamf-script-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::copy(fs::path(VEXAMF_SOURCE_DIR) / "scripts", root_ / "scripts",
             fs::copy_options::recursive);
    const fs::path log = root_ / "calls.log";
    // Every package is installed; the build prints a progress line and makes the program.
    WriteProgram(root_ / "bin/dpkg-query", "echo \"dpkg-query $*\" >>" + Quote(log.string()) +
                                               "\nprintf 'install ok installed'\n");
    WriteProgram(
        root_ / "bin/cmake",
        "echo \"cmake $*\" >>" + Quote(log.string()) +
            "\ncase \"$1\" in\n"
            "  --preset) echo '-- Configuring done' ;;\n"
            "  --build) echo '[ 50%] Building CXX object sim/main.cpp.o'\n"
            "    mkdir -p build/default/sim\n"
            "    printf '#!/bin/sh\\necho \"the report of: $*\"\\n' >build/default/sim/vexamf-sim\n"
            "    chmod +x build/default/sim/vexamf-sim ;;\n"
            "  --install) echo '-- Installing: somewhere' ;;\n"
            "esac\n");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  int Run(const std::string& script) {
    const std::string command = "cd " + Quote(root_.string()) +
                                " && PATH=" + Quote((root_ / "bin").string()) + ":/usr/bin:/bin " +
                                script + " >out 2>err";
    const int raw = std::system(command.c_str());
    out_ = ReadFile(root_ / "out");
    err_ = ReadFile(root_ / "err");
    calls_ = ReadFile(root_ / "calls.log");
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The lines of err_ holding each of texts, in this order.
  void ExpectInOrder(const std::vector<std::string>& texts) {
    std::size_t from = 0;
    for (const std::string& text : texts) {
      const std::size_t at = err_.find(text, from);
      EXPECT_NE(at, std::string::npos) << "'" << text << "' after offset " << from << " of:\n"
                                       << err_;
      if (at != std::string::npos) from = at + text.size();
    }
  }

  fs::path root_;
  std::string out_, err_, calls_;
};

TEST_F(Scripts, ExampleSaysEachStageShowsTheBuildAndLeavesStandardOutputToTheReport) {
  ASSERT_EQ(Run("scripts/example.sh --json"), 0) << err_;
  EXPECT_EQ(out_, "the report of: run examples/modem-lan/scenario.toml --json\n");
  ExpectInOrder({"checking the Debian packages", "configuring", "building for the first time",
                 "[ 50%] Building CXX object", "running vexamf-sim run"});
  EXPECT_EQ(err_.find("-- Configuring done"), std::string::npos)
      << "the configure step speaks only when it fails:\n"
      << err_;
  // A second run builds only what changed, and says so.
  ASSERT_EQ(Run("scripts/example.sh"), 0) << err_;
  ExpectInOrder({"configuring", "building what changed", "[ 50%]"});
}

TEST_F(Scripts, ConfigureOutputIsShownWhenItFails) {
  WriteProgram(root_ / "bin/cmake", "echo 'CMake Error: no compiler'\nexit 1\n");
  EXPECT_NE(Run("scripts/example.sh"), 0);
  ExpectInOrder({"configuring", "CMake Error: no compiler"});
  EXPECT_EQ(err_.find("running"), std::string::npos) << err_;
  EXPECT_EQ(out_, "");
}

TEST_F(Scripts, InstallBuildsThenInstallsIntoThePrefixGiven) {
  ASSERT_EQ(Run("scripts/install.sh /opt/x"), 0) << err_;
  EXPECT_NE(calls_.find("cmake --install build/default --prefix /opt/x"), std::string::npos)
      << calls_;
  ExpectInOrder({"configuring", "[ 50%]", "installing into /opt/x", "-- Installing", "done"});
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Run("scripts/install.sh"), 1);
  EXPECT_NE(err_.find("usage: scripts/install.sh PREFIX"), std::string::npos) << err_;
}

}  // namespace
