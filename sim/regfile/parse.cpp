// The entry points: decode the first file, run it, and turn a Failure into Result::error.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "sim/regfile/decode.h"
#include "sim/regfile/failure.h"
#include "sim/regfile/file_parser.h"
#include "sim/regfile/regfile.h"
#include "sim/regfile/session.h"

namespace regfile {
namespace fs = std::filesystem;
namespace {

// A capacity hint for the ops of a file of `bytes` bytes: one op per 32 bytes is more than
// typical files have. Reserved memory that is never written costs no physical pages.
void ReserveOps(Result& result, std::size_t bytes) {
  result.ops.reserve(std::min(bytes / 32, std::size_t{1} << 22));
}

// Runs `parse(session)`; any error leaves `result` with no ops and the error set.
template <typename Body>
Result Guarded(const Options& options, const std::string& name, Body parse) {
  Result result;
  try {
    Session session(options, result);
    parse(session);
  } catch (const Failure& failure) {
    result.error = failure.error;
  } catch (const std::bad_alloc&) {
    result.error = Error{Location{name, 0}, "out of memory"};
  }
  if (result.error) result.ops.clear();
  return result;
}

}  // namespace

Result ParseText(std::string_view bytes, const std::string& fileName, const fs::path& baseDir,
                 const Options& options) {
  return Guarded(options, fileName, [&](Session& session) {
    const DecodedText decoded = DecodeText(bytes, fileName);
    ReserveOps(session.result, decoded.Text().size());
    FileParser(session, decoded.Text(), fileName, baseDir,
               session.IdOf(baseDir / fs::path(fileName).filename()))
        .Run();
  });
}

Result ParseFile(const fs::path& file, const Options& options) {
  const std::string name = file.string();
  return Guarded(options, name, [&](Session& session) {
    std::string bytes;
    switch (session.Read(file, bytes)) {
      case Session::ReadStatus::Ok:
        break;
      case Session::ReadStatus::CannotOpen:
        Fail(name, 0, "cannot open file");
      case Session::ReadStatus::TooLarge:
        Fail(name, 0, "file is larger than " + std::to_string(options.limits.fileBytes) + " bytes");
    }
    const DecodedText decoded = DecodeText(bytes, name);
    ReserveOps(session.result, decoded.Text().size());
    FileParser(session, decoded.Text(), name, file.parent_path(), session.IdOf(file)).Run();
  });
}

}  // namespace regfile
