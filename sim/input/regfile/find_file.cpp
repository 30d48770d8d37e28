/*
 * Looks a path up without regard to letter case. The path is tried as written first; when that
 * fails it is rebuilt one component at a time, each looked for in the directory reached so far.
 * Filesystem errors count as "not found".
 */
#include "sim/input/regfile/find_file.h"

#include <string>
#include <system_error>

#include "sim/input/regfile/scan.h"

namespace regfile {
namespace fs = std::filesystem;

std::optional<fs::path> FindIgnoringCase(const fs::path& base, const fs::path& relative) {
  std::error_code ec;
  const fs::path whole = relative.is_absolute() ? relative : base / relative;
  if (fs::exists(whole, ec)) return relative;
  fs::path found = relative.is_absolute() ? relative.root_path() : fs::path();
  const fs::path rest = relative.is_absolute() ? relative.relative_path() : relative;
  for (const fs::path& part : rest) {
    const fs::path next = found / part;
    const fs::path onDisk = relative.is_absolute() ? next : base / next;
    // A directory listing leaves out "." and "..", so they are taken as they stand.
    if (part == "." || part == ".." || fs::exists(onDisk, ec)) {
      found = next;
      continue;
    }
    const fs::path dir = relative.is_absolute() ? found : base / found;
    bool matched = false;
    // An empty base with nothing matched yet gives an empty path, which cannot be listed, so "."
    // takes its place.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (EqualsNoCase(name, part.string())) {
        found /= name;
        matched = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
  }
  return found;
}

}  // namespace regfile
