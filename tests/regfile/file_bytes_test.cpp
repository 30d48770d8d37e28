// A file's bytes as a parse reads them: small files read, large ones mapped, both giving the file
// as it stands; a mapped file's lines still quoted once the parse is done; and a mapped file cut
// short by another program while it is held reported by name rather than ending in a bus error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/file_bytes.h"
#include "sim/input/regfile/regfile.h"
#include "temp_dir.h"

namespace regfile_test {
namespace {

// `size` bytes that differ from line to line, so that a page read from the wrong place shows.
std::string Lines(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "; line " + std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

TEST(FileBytes, EverySizeReadsAsItStands) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, regfile::kMapFilesFrom - 1,
                                 regfile::kMapFilesFrom, 3 * regfile::kMapFilesFrom + 17}) {
    const std::string text = Lines(size);
    regfile::SharedBytes bytes;
    const regfile::ReadFailure failure = regfile::ReadFileBytes(dir.Write("f.reg", text), bytes);
    ASSERT_EQ(failure.reason, "") << size;
    ASSERT_NE(bytes, nullptr) << size;
    EXPECT_EQ(*bytes, text) << size;
  }
}

TEST(FileBytes, WhatCannotBeReadSaysWhy) {
  TempDir dir;
  regfile::SharedBytes bytes = regfile::HoldBytes("left from before");
  EXPECT_EQ(regfile::ReadFileBytes(dir.Path() / "missing.reg", bytes).reason,
            "No such file or directory");
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(regfile::ReadFileBytes(dir.Path(), bytes).reason, "Is a directory");
  EXPECT_EQ(bytes, nullptr);
}

// The bytes are the file as it was opened: removing or replacing it does not change them.
TEST(FileBytes, AMappedFileOutlivesItsName) {
  TempDir dir;
  const std::string text = Lines(2 * regfile::kMapFilesFrom);
  const std::filesystem::path file = dir.Write("big.reg", text);
  regfile::SharedBytes bytes;
  ASSERT_EQ(regfile::ReadFileBytes(file, bytes).reason, "");
  std::filesystem::remove(file);
  dir.Write("big.reg", "REGEDIT4\n");
  EXPECT_EQ(*bytes, text);
}

// A diagnostic of a large file quotes its line from the bytes the parse mapped, after the parse.
TEST(FileBytes, ALargeFilesLinesAreQuotedAfterTheParse) {
  TempDir dir;
  std::string text = "REGEDIT4\n" + Lines(2 * regfile::kMapFilesFrom) + "\n";
  const int header = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  text += "[HKEY_LOCAL_MACHINE\\Drivers\\Big]\n\"Order\"=dword:0x8\n";
  const int line = header + 1;
  const std::filesystem::path file = dir.Write("big.reg", text);
  const regfile::Result result = regfile::ParseFile(file, {});
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].where.line, line);
  regfile::SourceLines sources;
  sources.Add(result.sources);
  std::filesystem::remove(file);
  EXPECT_EQ(sources.Line(file.string(), line), "\"Order\"=dword:0x8");
}

TEST(FileBytesDeathTest, AMappedFileCutShortIsNamed) {
#if defined(VEXAMF_TESTS_UNDER_EMULATOR)
  GTEST_SKIP() << "the emulator ends the program at a bus error in a mapped file itself";
#endif
  TempDir dir;
  const std::filesystem::path file = dir.Write("cut.reg", Lines(2 * regfile::kMapFilesFrom));
  EXPECT_EXIT(
      {
        regfile::SharedBytes bytes;
        if (!regfile::ReadFileBytes(file, bytes).reason.empty()) std::exit(9);
        std::filesystem::resize_file(file, 0);
        volatile char last = bytes->back();
        static_cast<void>(last);
        std::exit(8);  // the end read as though it were still there
      },
      testing::ExitedWithCode(regfile::kCutShortStatus),
      "vexamf-sim: " + file.string() + ": the file was cut short while it was read");
}

}  // namespace
}  // namespace regfile_test
