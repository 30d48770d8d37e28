#include "sim/input/regfile/diagnostic_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/input/regfile/decode.h"
#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/file_bytes.h"
#include "sim/text/ansi.h"
#include "sim/text/printable.h"

namespace regfile {
namespace {

// Where the line `lines` line breaks on from `from` starts, in a text whose lines end at a line
// feed (after a CR or not): into `at`, `lines` lowered by those the text lacked. False when the
// bytes looked through hold a CR that ends a line by itself: the lines are read one by one then.
// Counted sixteen bytes at a time where the machine has SSE2: a note near the end of a large file
// is found without a look at each line before it.
bool PastLineFeeds(std::string_view text, std::size_t from, std::size_t& lines, std::size_t& at) {
  at = from;
  std::size_t left = lines;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (left > 0 && at + 17 <= text.size()) {
    const char* block = text.data() + at;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const auto feedAfter = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(after, feed)));
    if ((crs & ~feedAfter) != 0) return false;  // a CR with no line feed after it
    // Each line feed of the sixteen bytes, the lowest first: a line of a registry file is longer.
    for (auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
         feeds != 0; feeds &= feeds - 1) {
      if (--left == 0) {
        at += static_cast<std::size_t>(__builtin_ctz(feeds)) + 1;
        return true;
      }
    }
    at += 16;
  }
#endif
  for (; left > 0 && at < text.size(); --left) {
    const char* line = text.data() + at;
    const auto* found = static_cast<const char*>(std::memchr(line, '\n', text.size() - at));
    const std::size_t length =
        found == nullptr ? text.size() - at : static_cast<std::size_t>(found - line);
    const void* crAt = std::memchr(line, '\r', length);
    if (crAt != nullptr && static_cast<const char*>(crAt) + 1 != found) return false;
    if (found == nullptr) {
      // The last line, without a line break: it counts, and the text ends with it.
      lines -= left - 1;
      at = text.size();
      return true;
    }
    at += length + 1;
  }
  lines -= left;
  return true;
}

std::string Paint(bool colour, const char* code, const std::string& text) {
  return sim::Coloured(colour, code, text);
}

struct Label {
  const char* word;
  const char* colour;
};

Label LabelOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return {"error", "1;31"};
    case Severity::Warning:
      return {"warning", "1;35"};
    case Severity::Note:
      break;
  }
  return {"note", "1;36"};
}

// Blanks that put a caret under byte `column` (from 1) of `line`: tabs stay tabs, and a
// multi-byte character takes one place.
std::string CaretPadding(const std::string& line, int column) {
  std::string pad;
  for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(column) && i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    pad.push_back(c == '\t' ? '\t' : ' ');
  }
  return pad;
}

// A source line is shown whole up to this many bytes; a longer one as this much around the column,
// cut at both ends with "...".
constexpr std::size_t kShownLineBytes = 160;

struct ShownLine {
  std::string text;      // escaped, perhaps cut
  std::string caretPad;  // blanks (and tabs) up to the column in `text`
};

// The line as a terminal shows it safely: what it would act on escaped (tabs kept, so that the
// caret stays under its character), a long line cut to the part around the column.
ShownLine Show(const std::string& line, int column) {
  const std::size_t at = column > 0 ? std::min(line.size(), std::size_t(column - 1)) : 0;
  std::size_t begin = 0;
  std::size_t end = line.size();
  if (line.size() > kShownLineBytes) {
    begin = at > kShownLineBytes / 2 ? at - kShownLineBytes / 2 : 0;
    end = std::min(line.size(), begin + kShownLineBytes);
    begin = end - std::min(end, kShownLineBytes);
    const auto continuation = [&](std::size_t i) {
      return i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
    };
    while (begin > 0 && continuation(begin)) --begin;
    while (continuation(end)) ++end;
  }
  const std::size_t caret = std::max(begin, std::min(at, end));
  const std::string before = (begin > 0 ? "..." : "") +
                             sim::Printable(std::string_view(line).substr(begin, caret - begin), true);
  ShownLine shown;
  shown.caretPad = CaretPadding(before, static_cast<int>(before.size()) + 1);
  shown.text = before + sim::Printable(std::string_view(line).substr(caret, end - caret), true) +
               (end < line.size() ? "..." : "");
  return shown;
}

// The file's bytes from disk; null when it cannot be read.
SharedBytes ReadSource(const std::string& file) {
  SharedBytes bytes;
  if (!ReadFileBytes(file, bytes).reason.empty()) return nullptr;
  return bytes;
}

}  // namespace

void SourceLines::Add(const std::vector<SourceFile>& sources) {
  for (const SourceFile& source : sources) {
    if (source.bytes == nullptr) continue;
    const auto [at, fresh] = texts_.emplace(source.file, Source(source.bytes));
    if (fresh) {
      at->second.encoding = source.encoding;
      at->second.utf8From = source.utf8From;
    }
  }
}

std::optional<std::string> SourceLines::Line(const std::string& file, int line) {
  auto found = texts_.find(file);
  if (found == texts_.end()) found = texts_.emplace(file, Source(ReadSource(file))).first;
  Source& source = found->second;
  if (!source.decoded) {
    source.decoded = true;
    if (source.bytes != nullptr && source.utf8From && *source.utf8From <= source.bytes->size()) {
      // Read as UTF-8 by the parse already: the text is the bytes themselves.
      source.text.emplace();
      source.text->original = std::string_view(*source.bytes).substr(*source.utf8From);
      source.reader.emplace(source.text->Text());
    } else if (source.bytes != nullptr) {
      try {
        source.text = DecodeText(*source.bytes, file, source.encoding.value_or(encoding_));
        source.reader.emplace(source.text->Text());
      } catch (const Failure&) {
      }
    }
  }
  if (line <= 0 || !source.reader) return std::nullopt;
  const std::size_t stride = (static_cast<std::size_t>(line) - 1) / kStride;
  std::string_view current;
  LineReader& ahead = *source.reader;
  const std::string_view text = source.text->Text();
  while (source.marks.size() <= stride) {
    const LineReader::Mark start = ahead.Save();
    // The lines up to the next mark counted rather than read, while they end at line feeds.
    std::size_t lines = kStride;
    std::size_t next = 0;
    if (start.pos < text.size() && PastLineFeeds(text, start.pos, lines, next)) {
      source.marks.push_back(start);
      ahead.Restore({next, start.number + static_cast<int>(lines)});
      continue;
    }
    if (!ahead.Next(current)) break;  // the text ends before the line
    source.marks.push_back(start);
    for (std::size_t i = 1; i < kStride && ahead.Next(current); ++i) {
    }
  }
  if (source.marks.size() <= stride) return std::nullopt;
  LineReader reader = ahead;
  reader.Restore(source.marks[stride]);
  for (std::size_t i = stride * kStride; i < static_cast<std::size_t>(line); ++i) {
    if (!reader.Next(current)) return std::nullopt;
  }
  return std::string(current);
}

std::string Where(const Location& where) {
  std::string out = sim::Printable(where.file.str());
  if (where.line > 0) {
    out += ":" + std::to_string(where.line);
    if (where.column > 0) out += ":" + std::to_string(where.column);
  }
  return out;
}

std::string RenderDiagnostic(const Error& diagnostic, SourceLines& sources, bool colour) {
  std::string out;
  std::vector<const Location*> chain;
  for (const Inclusion* at = diagnostic.where.includedFrom.get(); at != nullptr;
       at = at->site.includedFrom.get()) {
    chain.push_back(&at->site);
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    out += std::string(i == 0 ? "In file included from " : "                 from ") +
           Where(*chain[i]) + (i + 1 == chain.size() ? ":\n" : ",\n");
  }
  const Label label = LabelOf(diagnostic.severity);
  out += Paint(colour, "1", Where(diagnostic.where) + ":") + " " +
         Paint(colour, label.colour, std::string(label.word) + ":") + " " +
         sim::Printable(diagnostic.message);
  if (!diagnostic.name.empty()) out += " [-W" + diagnostic.name + "]";
  out += "\n";
  std::optional<std::string> source;
  if (!diagnostic.source.empty()) {
    source = diagnostic.source;
  } else if (diagnostic.where.line > 0) {
    source = sources.Line(diagnostic.where.file.str(), diagnostic.where.line);
  }
  if (source) {
    const ShownLine shown = Show(*source, diagnostic.where.column);
    out += "  " + shown.text + "\n";
    if (diagnostic.where.column > 0) {
      out += "  " + shown.caretPad + Paint(colour, "1;32", "^") + "\n";
    }
  }
  if (!diagnostic.hint.empty()) {
    out += "  " + Paint(colour, "1;32", "hint:") + " " + sim::Printable(diagnostic.hint) + "\n";
  }
  for (const Error& note : diagnostic.notes) out += RenderDiagnostic(note, sources, colour);
  return out;
}

}  // namespace regfile
