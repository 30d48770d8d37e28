// Key headers. A key name may itself contain ']' and ';', so the header ends at the first ']'
// behind which there is only blank space or a ';' comment.
#include "sim/input/regfile/key_line.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"

namespace regfile {
namespace {

// Position of the ']' that closes the header, or npos. Each candidate's check stops at the
// next non-blank character, so the scan is linear.
std::size_t ClosingBracket(std::string_view line) {
  for (std::size_t i = line.find(']'); i != std::string_view::npos; i = line.find(']', i + 1)) {
    std::size_t j = i + 1;
    while (j < line.size() && IsBlank(line[j])) ++j;
    if (j == line.size() || line[j] == ';') return i;
  }
  return std::string_view::npos;
}

bool IsLocalMachine(std::string_view root) {
  return EqualsNoCase(root, "HKEY_LOCAL_MACHINE") || EqualsNoCase(root, "HKLM");
}

bool IsForeignRoot(std::string_view root) {
  for (const char* other :
       {"HKEY_CURRENT_USER", "HKCU", "HKEY_CLASSES_ROOT", "HKCR", "HKEY_USERS", "HKU"}) {
    if (EqualsNoCase(root, other)) return true;
  }
  return false;
}

}  // namespace

KeyHeader ParseKeyLine(const SourceLine& source) {
  const std::string_view line = source.text;
  KeyHeader header;
  const std::size_t close = ClosingBracket(line);
  if (close == std::string_view::npos) {
    Fail(source.At(line.data() + TrimBlanks(line).size()), "expected ']' at end of key");
  }
  std::string_view inner = line.substr(1, close - 1);
  if (!inner.empty() && inner.front() == '-') {
    header.remove = true;
    inner.remove_prefix(1);
  }
  const std::size_t slash = inner.find('\\');
  const std::string_view root = inner.substr(0, slash);
  std::string_view path =
      slash == std::string_view::npos ? std::string_view{} : inner.substr(slash + 1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);

  if (!IsLocalMachine(root)) {  // the usual root, looked for first
    if (!IsForeignRoot(root)) {
      Fail(source.At(root.data()),
           "expected HKEY_LOCAL_MACHINE or HKLM at start of key, found \"" + std::string(root) +
               "\"");
    }
    header.foreign = true;
  }
  const bool emptyName = !path.empty() && (path.front() == '\\' || path.back() == '\\' ||
                                           path.find("\\\\") != std::string_view::npos);
  if (emptyName || (path.empty() && slash != std::string_view::npos && inner.size() > slash + 1)) {
    Fail(source.where, "empty name in key path ('\\' twice in a row)");
  }
  if (header.remove && path.empty() && !header.foreign) {
    Fail(source.where, "cannot delete the HKEY_LOCAL_MACHINE root");
  }
  header.root = root;
  header.path = path;
  return header;
}

}  // namespace regfile
