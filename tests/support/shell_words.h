// For tests that drive programs through the shell: a word quoted for sh, and a file read whole.
#ifndef VEXAMF_TESTS_SUPPORT_SHELL_WORDS_H
#define VEXAMF_TESTS_SUPPORT_SHELL_WORDS_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// 'word', with each ' inside written as '\'' so that sh hands the program the word as it is.
inline std::string Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The file's bytes, or "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport

#endif  // VEXAMF_TESTS_SUPPORT_SHELL_WORDS_H
