// The table of operations against what it describes: platform.h's declarations, the entry points
// the driver binds from "pcmcia.dll", and what a failure of each can give.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/card_services.h"
#include "platform/host/host_os.h"
#include "platform/host/operations.h"

namespace {

// The functions platform.h declares, in its order: every line that begins at the margin with a
// return type and a name followed by "(" (types, constants and comments do not).
std::vector<std::string> DeclaredOperations(const std::string& header) {
  std::istringstream lines(header);
  const std::regex declaration(R"(^(?!typedef\b|struct\b|const\b)[A-Za-z_][^(]*[^\w(](\w+)\()");
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, declaration)) out.push_back(match[1]);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OperationTable, HasARowForEveryOperationOfThePlatformHeaderInItsOrder) {
  const std::string header = ReadFile(VEXAMF_SOURCE_DIR "/platform/platform.h");
  ASSERT_FALSE(header.empty()) << "cannot read platform.h";
  std::vector<std::string> rows;
  for (const hostos::Operation& row : hostos::Operations()) {
    if (!row.cardServices) rows.emplace_back(row.name);
  }
  const std::vector<std::string> declared = DeclaredOperations(header);
  EXPECT_EQ(declared.front(), "RegOpenKeyEx");  // the parse found the declarations at all
  EXPECT_EQ(rows, declared);
}

TEST(OperationTable, DeclaredOperationsFindsEachShapeOfDeclaration) {
  const std::vector<std::string> found = DeclaredOperations(
      "// u32 Commented(void);\n"
      "typedef void (*EntryAddress)(void);\n"
      "const u32 kErrorSuccess = 0;\n"
      "u32 RegOpenKeyEx(KeyHandle parent, const Utf16Char* name,\n"
      "                 u32 options);\n"
      "void* AllocBlock(u32 flags, u32 size);\n"
      "Utf16Char* Utf16Copy(Utf16Char* destination, const Utf16Char* source);\n"
      "  u32 type;\n"
      "void DebugPrint(const Utf16Char* format, ...);\n");
  EXPECT_EQ(found,
            (std::vector<std::string>{"RegOpenKeyEx", "AllocBlock", "Utf16Copy", "DebugPrint"}));
}

TEST(OperationTable, HasTheCardServicesEntriesInSlotOrder) {
  std::vector<std::string> rows;
  for (const hostos::Operation& row : hostos::Operations()) {
    if (row.cardServices) rows.emplace_back(row.name);
  }
  std::vector<std::string> entries;
  for (const char16_t* name : kCardServicesEntryNames) entries.push_back(hostos::ToUtf8(name));
  EXPECT_EQ(rows, entries);
}

// What a failure gives must be something the driver can tell from success.
TEST(OperationTable, EachFailureIsOneTheDriverCanTellFromSuccess) {
  for (const hostos::Operation& row : hostos::Operations()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(hostos::FindOperation(row.name), &row);
    if (!row.faultable) continue;
    EXPECT_TRUE(row.logged) << "a fault is injected into a logged call";
    if (row.returnsHandle) {
      EXPECT_EQ(row.usualFailure, 0u) << "a handle fails as none";
    }
    if (row.returnsRegistryResult) {
      EXPECT_NE(row.usualFailure, 0u) << "0 is success";
    }
    if (!row.usedAddress.empty()) {
      EXPECT_TRUE(row.returnsHandle);
    }
  }
  EXPECT_EQ(hostos::FindOperation("Entry"), nullptr);  // the child's code is no operation
}

}  // namespace
