// Diagnostics in the form compilers print them:
//
//   In file included from platform.reg:3:
//   vexamf.reg:12:11: error: dword: expected 1 to 8 hex digits
//     "Order"=dword:0x8
//                   ^
//     hint: drop the "0x": dword: takes the hex digits alone
#ifndef VEXAMF_SIM_INPUT_REGFILE_DIAGNOSTIC_TEXT_H
#define VEXAMF_SIM_INPUT_REGFILE_DIAGNOSTIC_TEXT_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/input/regfile/decode.h"
#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {

// The lines of the files diagnostics name: those a parse read, from its bytes (Add), any other
// read from disk on first use; decoded as the importer decodes them.
class SourceLines {
 public:
  explicit SourceLines(Encoding encoding = Encoding::Auto) : encoding_(encoding) {}
  // A file's bytes as the parse read them; a file added or read before keeps its bytes.
  void Add(const std::vector<SourceFile>& sources);
  // Line `line` (from 1) of `file`, without its line break; none when it cannot be read.
  std::optional<std::string> Line(const std::string& file, int line);

 private:
  // Lines are found as far as asked for: the warnings of a large file usually name its first
  // part only, and a file read for them is read once. Where every kStride-th line starts is kept,
  // not each line: a line asked for is read again from the place kept before it.
  struct Source {
    explicit Source(SharedBytes b) : bytes(std::move(b)) {}
    SharedBytes bytes;                         // as read; null when the file cannot be read
    std::optional<Encoding> encoding;          // as the parse read it, when it said
    std::optional<std::size_t> utf8From;       // see SourceFile
    bool decoded = false;                      // text and reader are set up (when they can be)
    std::optional<DecodedText> text;           // into bytes, or converted
    std::optional<LineReader> reader;     // at the start of line marks.size() * kStride + 1
    std::vector<LineReader::Mark> marks;  // where lines 1, 1 + kStride, ... start, as far as found
  };
  static constexpr std::size_t kStride = 256;
  Encoding encoding_;
  std::map<std::string, Source> texts_;  // by file name
};

// The whole diagnostic, ending in a line break. `colour`: ANSI colours as compilers use them.
std::string RenderDiagnostic(const Error& diagnostic, SourceLines& sources, bool colour);

// "file:line:col" (":col" only when known, ":line" only when not 0).
std::string Where(const Location& where);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_DIAGNOSTIC_TEXT_H
