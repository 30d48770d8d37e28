// vexamf-sim installed into a fresh prefix and run from there as a user runs it: found on PATH,
// from a folder of its own, with nothing telling it where the build tree is. The dynamic linker's
// own account (LD_DEBUG) shows which driver library and emulated OS it loaded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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

int Shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "vexamf-install-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// One installation for every test here: installing is the slow part.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    const fs::path log = scratch_->Path() / "install.log";
    installStatus_ =
        Shell(Quote(VEXAMF_CMAKE) + " --install " + Quote(VEXAMF_BUILD_DIR) + " --prefix " +
              Quote(Prefix().string()) + " >" + Quote(log.string()) + " 2>&1");
    installLog_ = new std::string(ReadFile(log));
  }
  static void TearDownTestSuite() {
    delete installLog_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_EQ(installStatus_, 0) << *installLog_; }

  static fs::path Prefix() { return scratch_->Path() / "prefix"; }
  static fs::path Work() { return scratch_->Path() / "work"; }

  // Runs `vexamf-sim ARGS` from Work() as found on PATH, with the environment's own pointers to
  // a driver library removed; the dynamic linker's log of the libraries it loaded goes to ld.
  static int RunInstalled(const std::string& args, std::string& out, std::string& err,
                          std::string& ld, const std::string& program = "vexamf-sim") {
    fs::create_directories(Work());
    const fs::path debug = scratch_->Path() / "ld";
    fs::remove_all(debug);
    fs::create_directories(debug);
    const std::string command =
        "cd " + Quote(Work().string()) +
        " && env -u VEXAMF_SIM_DRIVER -u LD_LIBRARY_PATH NO_COLOR=1 PATH=" +
        Quote((Prefix() / "bin").string() + ":/usr/bin:/bin") +
        " LD_DEBUG=libs LD_DEBUG_OUTPUT=" + Quote((debug / "log").string()) + " " +
        Quote(program) + " " + args + " >" + Quote((scratch_->Path() / "out").string()) + " 2>" +
        Quote((scratch_->Path() / "err").string());
    const int status = Shell(command);
    out = ReadFile(scratch_->Path() / "out");
    err = ReadFile(scratch_->Path() / "err");
    ld.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(debug)) {
      ld += ReadFile(entry.path());
    }
    return status;
  }

  static Scratch* scratch_;
  static int installStatus_;
  static std::string* installLog_;
};

Scratch* Installed::scratch_ = nullptr;
int Installed::installStatus_ = -1;
std::string* Installed::installLog_ = nullptr;

TEST_F(Installed, PutsTheProgramItsLibrariesTheSchemasAndTheManualPageInThePrefix) {
  const fs::path lib = Prefix() / VEXAMF_INSTALL_LIBDIR;
  for (const fs::path& file :
       {Prefix() / "bin/vexamf-sim", lib / "libvexamf_traced.so", lib / "libvexamf_hostos.so",
        Prefix() / "share/vexamf/report.schema.json", Prefix() / "share/vexamf/sweep.schema.json",
        Prefix() / "share/man/man1/vexamf-sim.1"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_EQ(ReadFile(Prefix() / "share/vexamf/report.schema.json"),
            ReadFile(fs::path(VEXAMF_SOURCE_DIR) / "sim/report/report.schema.json"));
}

TEST_F(Installed, RunsAnExampleFromAnotherFolderWithTheInstalledLibraries) {
  fs::create_directories(Work() / "examples");
  fs::copy(fs::path(VEXAMF_SOURCE_DIR) / "examples/modem-lan", Work() / "examples/modem-lan",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string out, err, ld;
  EXPECT_EQ(RunInstalled("run examples/modem-lan/scenario.toml", out, err, ld), 0) << err;
  EXPECT_EQ(out, ReadFile(fs::path(VEXAMF_SOURCE_DIR) / "tests/sim/golden/modem-lan.txt"));
  // Every library of ours that was started came from the prefix, none from the build tree.
  int ours = 0;
  std::istringstream lines(ld);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("calling init: ");
    if (at == std::string::npos || line.find("libvexamf") == std::string::npos) continue;
    ++ours;
    const fs::path loaded =
        fs::path(line.substr(at + std::string("calling init: ").size())).lexically_normal();
    EXPECT_EQ(loaded.parent_path(), Prefix() / VEXAMF_INSTALL_LIBDIR) << line;
  }
  EXPECT_EQ(ours, 2) << "the driver library and the emulated OS, each once:\n" << ld;
}

// Neither the installed program nor the one in the build tree looks for a library in the folder
// it is run from (an empty entry of its run path would be read as that folder), so that a file
// there cannot take the place of one of its libraries.
TEST_F(Installed, NoProgramLooksForItsLibrariesInTheFolderItRunsFrom) {
  for (const std::string& program : {std::string("vexamf-sim"), std::string(VEXAMF_SIM_PROGRAM)}) {
    SCOPED_TRACE(program);
    std::string out, err, ld;
    ASSERT_EQ(RunInstalled("run " + Quote(VEXAMF_SOURCE_DIR "/examples/modem-lan/scenario.toml"),
                           out, err, ld, program),
              0)
        << err;
    int tried = 0;
    std::istringstream lines(ld);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("trying file=");
      if (at == std::string::npos) continue;
      ++tried;
      EXPECT_EQ(line.at(at + std::string("trying file=").size()), '/') << line;
    }
    EXPECT_GT(tried, 0) << "the loader's account of its search:\n" << ld;
  }
}

// The manual page is made from the help texts: every command has its section, holding its own
// options as --help lists them.
TEST_F(Installed, ManualPageHoldsEveryCommandsHelp) {
  const std::string page = ReadFile(Prefix() / "share/man/man1/vexamf-sim.1");
  for (const char* command : {"run", "init", "enum", "sweep", "reg"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(page.find(std::string("\n.SS ") + command + "\n"), std::string::npos);
    std::string out, err, ld;
    ASSERT_EQ(RunInstalled(std::string(command) + " --help", out, err, ld), 0) << err;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  -", 0) != 0) continue;  // an option's line
      std::string shown;
      for (char c : line) shown += c == '\\' ? std::string("\\e") : std::string(1, c);
      EXPECT_NE(page.find(shown), std::string::npos) << line;
    }
  }
}

}  // namespace
