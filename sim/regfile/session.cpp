/*
 * Gets a registry file's bytes and the identity that tells an include cycle, leaving the disk
 * alone when the options carry a readFile hook.
 */
#include "sim/regfile/session.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace regfile {
namespace fs = std::filesystem;

Session::ReadStatus Session::Read(const fs::path& path, std::string& bytes) const {
  const std::uintmax_t limit = options.limits.fileBytes;
  if (options.readFile) {
    if (!options.readFile(path, bytes)) return ReadStatus::CannotOpen;
    return bytes.size() > limit ? ReadStatus::TooLarge : ReadStatus::Ok;
  }
  std::error_code ec;
  // Devices, pipes and directories are refused: they could block or never end.
  if (!fs::is_regular_file(path, ec)) return ReadStatus::CannotOpen;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return ReadStatus::CannotOpen;
  // Tested before the resize, so an oversized file costs no memory.
  if (size > limit) return ReadStatus::TooLarge;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadStatus::CannotOpen;
  bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken comes up short here and counts as unreadable,
  // rather than passing on a tail of zero bytes.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return ReadStatus::CannotOpen;
  return ReadStatus::Ok;
}

std::string Session::IdOf(const fs::path& path) const {
  if (!options.readFile) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (!ec) return canonical.string();
  }
  return path.lexically_normal().string();
}

}  // namespace regfile
