// Runs the built vexamf-sim as a user would, from the source tree or a scratch directory, and
// hands back what it printed and its exit status.
#ifndef VEXAMF_TESTS_SIM_SIM_PROCESS_H
#define VEXAMF_TESTS_SIM_SIM_PROCESS_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// args are passed as they are (no shell expansion); cwd "" is the source tree. NO_COLOR is set.
// input, when given, is what the program reads on standard input.
Outcome RunSim(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
               const std::optional<std::string>& input = std::nullopt);

// Bounds for one run, set by the shell that starts it (0: the test's own).
struct Limits {
  std::size_t stackKiB = 0;
  std::size_t addressSpaceKiB = 0;  // not under the sanitizer, whose shadow memory needs more
  std::size_t fileBlocks = 0;       // the largest file it may write, in 512-byte blocks
  // Under the sanitizer, in place of the address space: the resident memory past which its
  // allocator refuses (with a small quarantine, so that blocks freed do not count).
  std::size_t sanitizerResidentMiB = 0;
};
// stdoutTo, when given, takes standard output's place in the shell's words (">/dev/full"); a
// write past the file-size limit then fails with an error rather than a signal, as in a shell
// that ignores SIGXFSZ.
Outcome RunSimWithin(const Limits& limits, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd = {}, const std::string& stdoutTo = "");

// Runs the command line through a pseudo-terminal (script(1)), so that standard output is a
// terminal; env is prepended as NAME=value words. What the terminal showed, carriage returns
// removed.
std::string RunSimOnTerminal(const std::vector<std::string>& args, const std::string& env);

std::string ReadFile(const std::filesystem::path& path);

// A small card for Init with the active key Drivers\Active\7: a socket that the lookup prints as
// 1, and one device child, Modem, whose key is on line 6.
inline constexpr char kCardReg[] = R"reg(REGEDIT4
[HKEY_LOCAL_MACHINE\Drivers\Active\7]
"Key"="Drivers\\Card"
"Sckt"=hex:01,00

[HKEY_LOCAL_MACHINE\Drivers\Card\Modem]
"Order"=dword:1
"Dll"="ser.dll"
)reg";

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
void WriteFile(const std::filesystem::path& path, const std::string& text);

// A fresh directory under the system's temporary directory, removed again with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace simtest

#endif  // VEXAMF_TESTS_SIM_SIM_PROCESS_H
