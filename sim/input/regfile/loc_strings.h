// The localisation strings the build puts in place of LOC_ tokens: the locale's string files
// (FILES\INTLTRNS\<LOCALE>\*.str of the platform), lines "LOC_NAME "text"" or
// "#define LOC_NAME "text"", with // and ; comments.
#ifndef VEXAMF_SIM_INPUT_REGFILE_LOC_STRINGS_H
#define VEXAMF_SIM_INPUT_REGFILE_LOC_STRINGS_H

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace regfile {

using LocStrings = std::unordered_map<std::string, std::string>;  // token -> text

// Every "*.str" file directly in `dir` (names in any case), sorted by name; none when `dir` is
// not a directory.
std::vector<std::filesystem::path> StringFilesIn(const std::filesystem::path& dir);

// The tokens of one string file's (decoded) text into `out`; a later one replaces an earlier.
void ReadStringFile(std::string_view text, LocStrings& out);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_LOC_STRINGS_H
