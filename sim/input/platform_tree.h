// A walk over a tree of platform files (a WINCEROOT, a board's folder): every .reg and .bib file
// read as the image tools read it, each with the variables of its board.
//
// A board is the folder that holds a FILES folder; the files below it get the variables the
// build sets for it: _TARGETPLATROOT (that folder), _TGTPLAT (its name), _PLATFORMROOT (its
// parent) and, when that is a PLATFORM folder, _WINCEROOT and _PUBLICROOT; then what its build
// batch files (*.bat in it) set (build_batch.h). The process's environment comes first, -D and
// -U over everything. Files are read shallowest first; a file an earlier one included is
// reported as read there, not read again on its own.
#ifndef VEXAMF_SIM_INPUT_PLATFORM_TREE_H
#define VEXAMF_SIM_INPUT_PLATFORM_TREE_H

#include <set>
#include <string>
#include <vector>

#include "sim/input/regfile/regfile.h"
#include "sim/input/registry_import.h"

namespace sim {

struct TreeFile {
  std::string path;          // as found under the root given
  std::string includedFrom;  // the file whose read included it; "" when read on its own
  std::vector<regfile::Error> errors;  // its own
  std::size_t warnings = 0;            // its own
  bool Reads() const { return errors.empty(); }
};

struct TreeBoard {
  std::string folder;
  std::vector<std::string> batchFiles;
  std::size_t variables = 0;  // set by the batch files
};

struct TreeWalk {
  std::vector<TreeFile> files;
  std::vector<TreeBoard> boards;
  std::vector<regfile::Error> diagnostics;  // every error and warning, in reading order
  std::vector<regfile::SourceFile> sources;
};

// `roots` are folders (or single files). Never throws for bad input: each file's errors are
// its own.
TreeWalk WalkPlatformTree(const std::vector<std::string>& roots,
                          const std::set<std::string>& defines, const ImportSettings& settings);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_PLATFORM_TREE_H
