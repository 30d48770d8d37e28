// The entry points: decode the first file, run it, and turn a Failure into Result::error.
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
    const std::string text = DecodeText(bytes, fileName);
    FileParser(session, text, fileName, baseDir,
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
    const std::string text = DecodeText(bytes, name);
    bytes = std::string();
    FileParser(session, text, name, file.parent_path(), session.IdOf(file)).Run();
  });
}

}  // namespace regfile
