#include "sim_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace simtest {
namespace fs = std::filesystem;
namespace {

std::string Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string CommandLine(const std::vector<std::string>& args) {
  // VEXAMF_SIM_EMULATOR: "" natively, the emulator's command and a blank in a cross build.
  std::string line = VEXAMF_SIM_EMULATOR + Quote(VEXAMF_SIM_PROGRAM);
  for (const std::string& arg : args) line += " " + Quote(arg);
  return line;
}

int ExitStatus(int raw) { return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "vexamf-sim-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

Outcome RunWithPrefix(const std::string& prefix, const std::vector<std::string>& args,
                      const fs::path& cwd, const std::optional<std::string>& input,
                      const std::string& stdoutTo = "") {
  const ScratchDir capture;
  const fs::path out = capture.Path() / "out";
  const fs::path err = capture.Path() / "err";
  const fs::path in = capture.Path() / "in";
  if (input) WriteFile(in, *input);
  const fs::path dir = cwd.empty() ? fs::path(VEXAMF_SOURCE_DIR) : cwd;
  const std::string command = "cd " + Quote(dir.string()) + " && " + prefix + "NO_COLOR=1 " +
                              CommandLine(args) +
                              (input ? " <" + Quote(in.string()) : std::string()) +
                              (stdoutTo.empty() ? " >" + Quote(out.string()) : " " + stdoutTo) +
                              " 2>" + Quote(err.string());
  Outcome outcome;
  outcome.status = ExitStatus(std::system(command.c_str()));
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

}  // namespace

Outcome RunSim(const std::vector<std::string>& args, const fs::path& cwd,
               const std::optional<std::string>& input) {
  return RunWithPrefix("", args, cwd, input);
}

Outcome RunSimWithin(const Limits& limits, const std::vector<std::string>& args,
                     const fs::path& cwd, const std::string& stdoutTo) {
  std::string prefix = "trap '' XFSZ && ";
  if (limits.stackKiB != 0) prefix += "ulimit -s " + std::to_string(limits.stackKiB) + " && ";
  if (limits.addressSpaceKiB != 0) {
    prefix += "ulimit -v " + std::to_string(limits.addressSpaceKiB) + " && ";
  }
  if (limits.fileBlocks != 0) prefix += "ulimit -f " + std::to_string(limits.fileBlocks) + " && ";
  if (limits.sanitizerResidentMiB != 0) {  // read by the sanitizer's runtime alone
    prefix += "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}soft_rss_limit_mb=" +
              std::to_string(limits.sanitizerResidentMiB) + ":quarantine_size_mb=8\" ";
  }
  return RunWithPrefix(prefix, args, cwd, std::nullopt, stdoutTo);
}

std::string RunSimOnTerminal(const std::vector<std::string>& args, const std::string& env) {
  const ScratchDir capture;
  const fs::path out = capture.Path() / "out";
  const std::string inner =
      "cd " + Quote(VEXAMF_SOURCE_DIR) + " && env -u NO_COLOR " + env + " " + CommandLine(args);
  const std::string command =
      "script -qec " + Quote(inner) + " /dev/null </dev/null >" + Quote(out.string());
  const int status = std::system(command.c_str());
  (void)status;  // what the terminal showed is the result; the exit codes have tests of their own
  std::string text = ReadFile(out);
  std::string clean;
  for (char c : text) {
    if (c != '\r') clean += c;
  }
  return clean;
}

}  // namespace simtest
