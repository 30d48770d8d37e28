// Map: Collect (the .reg and .bib files under the roots, shallowest first), BoardOf (the folder
// with a FILES folder above a file) and BoardVariables (what the build sets for it), ReadOne
// (one file and what it includes, its diagnostics given to the files they are in).
#include "sim/input/platform_tree.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "sim/input/bib_file.h"
#include "sim/input/build_batch.h"
#include "sim/input/regfile/decode.h"
#include "sim/input/regfile/open_reason.h"
#include "sim/input/regfile/scan.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

using regfile::EqualsNoCase;

bool IsPlatformFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return EqualsNoCase(ext, ".reg") || EqualsNoCase(ext, ".bib");
}

bool IsBib(const std::string& path) { return EqualsNoCase(fs::path(path).extension().string(), ".bib"); }

// Gives one key to the different spellings of a file, so that a path found by the walk and the
// same file reached through an include compare equal. On an error only the text of the path is
// tidied: links stay unresolved.
std::string Canonical(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal().string() : canonical.string();
}

// A root that is itself a file is taken whatever its extension; the extension test holds for what
// is found in folders. An error while walking ends that root alone and keeps what it has given so
// far.
std::vector<std::string> Collect(const std::vector<std::string>& roots) {
  std::vector<std::string> files;
  for (const std::string& root : roots) {
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
      files.push_back(root);
      continue;
    }
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                             ec),
         end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && IsPlatformFile(it->path())) {
        files.push_back(it->path().string());
      }
    }
  }
  // Counts the slashes of the whole path, root included: "a/x.reg" is 1 deep, "a/b/y.reg" 2.
  const auto depth = [](const std::string& path) {
    return std::count(path.begin(), path.end(), '/');
  };
  // Equal depths go by name, since a folder's listing comes in no set order and the reading order
  // decides which file is credited with an include.
  std::stable_sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
    return depth(a) != depth(b) ? depth(a) < depth(b) : a < b;
  });
  return files;
}

// A folder that cannot be listed counts as having none.
bool HasFilesFolder(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && EqualsNoCase(it->path().filename().string(), "FILES")) {
      return true;
    }
  }
  return false;
}

// The nearest folder above `file` that holds a FILES folder; "" when none does.
std::string BoardOf(const fs::path& file, std::map<std::string, bool>& cache) {
  // Made absolute first, so that a relative path can climb above the folder it was given from.
  for (fs::path dir = fs::absolute(file).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const std::string key = dir.string();
    auto found = cache.find(key);
    // Files of one tree share most of their parents, so each folder is listed once and its answer,
    // yes or no, is kept.
    if (found == cache.end()) found = cache.emplace(key, HasFilesFolder(dir)).first;
    if (found->second) return key;
    // The parent of a root folder is that folder itself: without this break the climb would not
    // end.
    if (dir == dir.root_path()) break;
  }
  return "";
}

// Changes the first entry whose name matches without regard to case, or appends a new one. A
// changed value therefore leaves the size alone, which the count in BoardVariables rests on.
void Put(Variables& vars, const std::string& name, const std::string& value) {
  for (auto& [n, v] : vars) {
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  }
  vars.emplace_back(name, value);
}

// What the build sets for the board in `folder`, over the process's environment.
Variables BoardVariables(const std::string& folder, const Variables& environment, TreeBoard& board) {
  Variables vars = environment;
  const fs::path root(folder);
  Put(vars, "_TARGETPLATROOT", root.string());
  Put(vars, "_TGTPLAT", root.filename().string());
  Put(vars, "_PLATFORMROOT", root.parent_path().string());
  // For "/w/PLATFORM/B" this gives _WINCEROOT "/w" and _PUBLICROOT "/w/PUBLIC", beside _TGTPLAT
  // "B" and _PLATFORMROOT "/w/PLATFORM" from above.
  if (EqualsNoCase(root.parent_path().filename().string(), "PLATFORM")) {
    const fs::path wince = root.parent_path().parent_path();
    Put(vars, "_WINCEROOT", wince.string());
    Put(vars, "_PUBLICROOT", (wince / "PUBLIC").string());
  }
  std::vector<fs::path> batches;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && EqualsNoCase(it->path().extension().string(), ".bat")) {
      batches.push_back(it->path());
    }
  }
  // Each batch is handed the variables as the ones before it left them, so the order must not hang
  // on how the folder happens to be listed.
  std::sort(batches.begin(), batches.end());
  // Taken after the folder's own variables are in, so that these are not counted as the batches'
  // work.
  const std::size_t before = vars.size();
  for (const fs::path& batch : batches) {
    std::string bytes;
    regfile::ReadWholeFile(batch, bytes);  // one that cannot be read sets nothing
    RunBuildBatch(bytes, vars);
    board.batchFiles.push_back(batch.filename().string());
  }
  // The net growth of the list; the test keeps the unsigned difference from wrapping should the
  // list have shrunk.
  board.variables = vars.size() > before ? vars.size() - before : 0;
  return vars;
}

struct Parsed {
  std::vector<regfile::Error> errors;
  std::vector<regfile::Error> warnings;
  std::vector<regfile::SourceFile> sources;
  std::vector<std::pair<std::string, std::string>> files;  // as shown, the path read
};

// Brings the results of both readers into one shape. Whatever is not a .bib goes to the registry
// parser, a single file given as a root with some other extension included.
Parsed ReadOne(const std::string& file, const regfile::Options& options) {
  Parsed out;
  if (IsBib(file)) {
    ImageRead image = ReadImageFile(file, options);
    out.errors = std::move(image.errors);
    out.warnings = std::move(image.image.warnings);
    out.sources = std::move(image.sources);
    out.files = std::move(image.files);
    return out;
  }
  regfile::Result result = regfile::ParseFile(file, options);
  out.errors = std::move(result.errors);
  out.warnings = std::move(result.warnings);
  out.sources = std::move(result.sources);
  out.files = std::move(result.files);
  return out;
}

}  // namespace

TreeWalk WalkPlatformTree(const std::vector<std::string>& roots,
                          const std::set<std::string>& defines, const ImportSettings& settings) {
  TreeWalk walk;
  const std::vector<std::string> files = Collect(roots);
  std::map<std::string, bool> boardCache;
  std::map<std::string, Variables> boards;  // by folder
  std::map<std::string, std::size_t> byId;  // canonical path -> index in walk.files
  for (const std::string& file : files) {
    // The size before the push is the index the file is about to get.
    byId.emplace(Canonical(file), walk.files.size());
    walk.files.push_back(TreeFile{file, "", {}, 0});
  }
  // Set for a file once it is read, on its own or through an include. One that was read on its own
  // and is included by a later file keeps its empty includedFrom.
  std::vector<bool> covered(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (covered[i]) continue;
    covered[i] = true;
    const std::string board = BoardOf(files[i], boardCache);
    regfile::Options options = PreprocessorOptions(defines, settings);
    if (!board.empty()) {
      auto found = boards.find(board);
      if (found == boards.end()) {
        // Pushed before BoardVariables runs, which fills in this very entry through back(). The
        // reference is used during that call alone, so later pushes may move the entries.
        walk.boards.push_back(TreeBoard{board, {}, 0});
        found = boards.emplace(board, BoardVariables(board, settings.environment, walk.boards.back()))
                    .first;
      }
      options.environment = found->second;
    }
    Parsed parsed = ReadOne(files[i], options);
    // Each file the read took in is reported there; its diagnostics go to the file they cite.
    std::map<std::string, std::size_t> shownToIndex;
    for (const auto& [shown, path] : parsed.files) {
      const auto index = byId.find(Canonical(path));
      // An included file that the walk did not find has no entry of its own; owner below then
      // gives its diagnostics to the file being read.
      if (index == byId.end()) continue;
      shownToIndex.emplace(shown, index->second);
      // Leaves out the file being read, which must not count as included from itself, and keeps
      // the first includer when several take in the same file.
      if (index->second != i && !covered[index->second]) {
        covered[index->second] = true;
        walk.files[index->second].includedFrom = files[i];
      }
    }
    const auto owner = [&](const regfile::Error& e) -> TreeFile& {
      const auto found = shownToIndex.find(e.where.file.str());
      return walk.files[found == shownToIndex.end() ? i : found->second];
    };
    for (regfile::Error& e : parsed.errors) {
      // The copy comes first: the next line moves the error away, and owner needs its location
      // intact.
      owner(e).errors.push_back(e);
      walk.diagnostics.push_back(std::move(e));
    }
    for (regfile::Error& w : parsed.warnings) {
      // Any other severity is still listed in diagnostics but not counted.
      if (w.severity == regfile::Severity::Warning) ++owner(w).warnings;
      walk.diagnostics.push_back(std::move(w));
    }
    walk.sources.insert(walk.sources.end(), parsed.sources.begin(), parsed.sources.end());
  }
  return walk;
}

}  // namespace sim
