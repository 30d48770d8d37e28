// The entry points: run the preprocessor over a file with the registry file's line reader, and
// gather what it reported into the Result.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "sim/input/regfile/huge_pages.h"
#include "sim/input/regfile/pieces.h"
#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/reg_lines.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {
namespace fs = std::filesystem;
namespace {

// A capacity hint for the ops of a file of `bytes` bytes: one op per 16 bytes is more than
// files have (a key with two short values in each of its lines takes about 29 bytes an op), so
// that the ops are not copied to a larger block halfway, with the pages of both written.
// Reserved memory that is never written costs no physical pages.
void ReserveOps(Result& result, std::size_t bytes) {
  result.ops.reserve(std::min(bytes / 16, std::size_t{1} << 22));
  PreferHugePages(result.ops.data(), result.ops.capacity() * sizeof(Op));
}

template <typename Body>
Result Parse(const Options& options, Body run) {
  Result result;
  Diagnostics diagnostics;
  {
    // The follower is done with the ops before anything below changes them, and before they go
    // when the parse ends early.
    struct Finish {
      const Options& options;
      const std::vector<Op>& ops;
      bool abandon = true;
      ~Finish() {
        if (options.follower != nullptr) options.follower->Done(ops, ops.size(), abandon);
      }
    } finish{options, result.ops};
    Preprocessor preprocessor(options, diagnostics);
    RegLines lines(preprocessor, result.ops, result.foreignKeys, options.follower);
    PieceReader pieces(options, lines, result.ops, diagnostics, result.foreignKeys);
    preprocessor.SplitWith(&pieces);
    run(preprocessor, lines, result);
    result.readInPieces = pieces.Taken();
    finish.abandon = !diagnostics.errors.empty();  // ops that will not be applied
  }
  // The room the ops were given and did not take: its part of the last 2 MB page written.
  GiveBackPages(result.ops.data() + result.ops.size(),
                (result.ops.capacity() - result.ops.size()) * sizeof(Op));
  result.warnings = std::move(diagnostics.warnings);
  result.errors = std::move(diagnostics.errors);
  result.sources = std::move(diagnostics.sources);
  result.files = std::move(diagnostics.files);
  if (!result.errors.empty()) {
    // The keys of the files without an error are kept apart: `reg` shows them beside the errors.
    std::set<std::string, std::less<>> failed;
    for (const Error& e : result.errors) failed.insert(e.where.file.str());
    for (Op& op : result.ops) {
      if (failed.find(op.where.file.view()) == failed.end()) result.keptOps.push_back(std::move(op));
    }
    result.ops.clear();
  }
  return result;
}

}  // namespace

Result ParseText(std::string_view bytes, const std::string& fileName, const fs::path& baseDir,
                 const Options& options) {
  return Parse(options, [&](Preprocessor& pp, RegLines& lines, Result& result) {
    ReserveOps(result, bytes.size());
    pp.RunText(bytes, fileName, baseDir, lines);
  });
}

Result ParseFile(const fs::path& file, const Options& options) {
  return Parse(options, [&](Preprocessor& pp, RegLines& lines, Result& result) {
    std::error_code ec;
    const std::uintmax_t size = options.readFile ? 0 : fs::file_size(file, ec);
    if (!ec) ReserveOps(result, static_cast<std::size_t>(std::min<std::uintmax_t>(size, 1u << 30)));
    pp.RunFile(file, lines);
  });
}

}  // namespace regfile
