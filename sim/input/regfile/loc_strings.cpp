/*
 * Gathers the text for each LOC_ token. One function lists a folder's string files, the other
 * reads a decoded text line by line through a Cursor into the map. A line that does not fit the
 * form is skipped without an error.
 */
#include "sim/input/regfile/loc_strings.h"

#include <algorithm>
#include <system_error>

#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/scan.h"

namespace regfile {
namespace fs = std::filesystem;

std::vector<fs::path> StringFilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsNoCase(it->path().extension().string(), ".str") && it->is_regular_file(ec)) {
      out.push_back(it->path());
    }
  }
  // Directory order is unspecified; sorting fixes which file's text wins when they are read in
  // turn into one map.
  std::sort(out.begin(), out.end());
  return out;
}

void ReadStringFile(std::string_view text, LocStrings& out) {
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    Cursor c(line);
    c.SkipBlanks();
    if (c.Eat('#')) {
      if (!c.EatNoCase("define")) continue;
      c.SkipBlanks();
    }
    const std::string_view token = c.PeekIdent();
    if (token.substr(0, 4) != "LOC_") continue;
    c.Advance(token.size());
    c.SkipBlanks();
    if (!c.Eat('"')) continue;
    const std::string_view rest = c.Rest();
    // The last quote closes the text, so quotes inside it stay: "say "hi"" gives say "hi".
    const std::size_t close = rest.rfind('"');
    if (close == std::string_view::npos) continue;
    out[std::string(token)] = std::string(rest.substr(0, close));
  }
}

}  // namespace regfile
