/*
 * Turns a finished tree walk into text, in one pass over its boards and one over its files. The
 * file pass also gathers the tallies for the closing line, so that line has to come after it. All
 * the facts come from the walk passed in.
 */
#include "sim/report/tree_report.h"

#include <string>

namespace sim {
namespace {

// Only 1 takes the singular, so an n of 0 gives "0 errors".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string TreeReport(const TreeWalk& walk) {
  std::string out;
  for (const TreeBoard& board : walk.boards) {
    out += "board " + board.folder + ": ";
    if (board.batchFiles.empty()) {
      out += "no build batch file; the build's own variables only\n";
      continue;
    }
    std::string names;
    for (const std::string& name : board.batchFiles) names += (names.empty() ? "" : ", ") + name;
    out += Count(board.variables, "variable", "variables") + " from " + names + "\n";
  }
  std::size_t reading = 0;
  std::size_t included = 0;
  std::size_t warnings = 0;
  for (const TreeFile& file : walk.files) {
    // Both labels are 15 characters wide, which lines up the paths.
    out += (file.Reads() ? "reads          " : "does not read  ") + file.path;
    if (!file.includedFrom.empty()) {
      out += ", included from " + file.includedFrom;
      ++included;
    }
    if (!file.Reads()) {
      out += " (" + Count(file.errors.size(), "error", "errors") + ")";
    } else if (file.warnings > 0) {
      out += " (" + Count(file.warnings, "warning", "warnings") + ")";
    }
    out += "\n";
    if (file.Reads()) ++reading;
    // Added for files that do not read too, though their lines show only the error count.
    warnings += file.warnings;
  }
  out += Count(walk.files.size(), "file", "files") + ": " + std::to_string(reading) + " read (" +
         std::to_string(included) + " of them through an #include), " +
         std::to_string(walk.files.size() - reading) + " do not; " +
         Count(warnings, "warning", "warnings") + "\n";
  return out;
}

}  // namespace sim
