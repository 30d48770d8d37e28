// Key headers. A key name may itself contain ']' and ';', so the header ends at the first ']'
// behind which there is only blank space or a ';' comment.
#include "sim/input/regfile/key_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"
#include "sim/text/byte_words.h"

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
  // Mostly written as it is named: the plain comparison first, letter by letter without case
  // after.
  return root == "HKEY_LOCAL_MACHINE" || EqualsNoCase(root, "HKEY_LOCAL_MACHINE") ||
         EqualsNoCase(root, "HKLM");
}

// High bits exactly where a byte of `word` is '\' (no borrow marks a byte beside one).
std::uint64_t Separators(std::uint64_t word) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = word ^ (sim::kByteOnes * std::uint64_t{'\\'});
  return ~(((x & kLows) + kLows) | x | kLows);
}

// Two '\' in a row: an empty name between them. Eight bytes at a time, each word starting on the
// last byte of the one before, so that a pair across two words lies within one: two marks side by
// side in a word are two bytes side by side in the text, in either byte order.
bool HasDoubledSeparator(std::string_view path) {
  const std::size_t n = path.size();
  if (n < 8) {
    for (std::size_t i = 1; i < n; ++i) {
      if (path[i] == '\\' && path[i - 1] == '\\') return true;
    }
    return false;
  }
  for (std::size_t at = 0;; at += 7) {
    if (at + 8 > n) at = n - 8;
    const std::uint64_t marks = Separators(sim::WordAt(path.data() + at));
    if ((marks & (marks << 8)) != 0) return true;
    if (at + 8 == n) return false;
  }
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
                                           HasDoubledSeparator(path));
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
