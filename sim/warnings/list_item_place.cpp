#include "sim/warnings/list_item_place.h"

#include <optional>
#include <string>

#include "sim/regfile/scan.h"

namespace sim {
namespace {

constexpr int kMostLines = 4096;  // continuation lines followed before giving up

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// Reads the quoted string at line[pos] (its escapes \\ and \" undone) and moves pos past it;
// none when it is not one.
std::optional<std::string> QuotedAt(const std::string& line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      out.push_back(line[++i]);
    } else if (line[i] == '"') {
      pos = i + 1;
      return out;
    } else {
      out.push_back(line[i]);
    }
  }
  return std::nullopt;
}

void SkipBlanks(const std::string& line, std::size_t& pos) {
  while (pos < line.size() && IsBlankChar(line[pos])) ++pos;
}

}  // namespace

regfile::Location ListItemPlace(regfile::SourceLines& sources, const regfile::Location& value,
                                std::size_t item, std::string_view text) {
  int number = value.line;
  std::optional<std::string> line = sources.Line(value.file, number);
  if (!line) return value;
  std::size_t pos = value.column > 0 ? static_cast<std::size_t>(value.column - 1) : 0;
  // The name, '=' and the list's type.
  if (pos < line->size() && (*line)[pos] == '@') {
    ++pos;
  } else if (!QuotedAt(*line, pos)) {
    return value;
  }
  SkipBlanks(*line, pos);
  if (pos >= line->size() || (*line)[pos] != '=') return value;
  ++pos;
  SkipBlanks(*line, pos);
  constexpr std::string_view kType = "multi_sz:";
  if (!regfile::EqualsNoCase(std::string_view(*line).substr(pos, kType.size()), kType)) {
    return value;
  }
  pos += kType.size();
  std::size_t index = 0;
  for (int followed = 0; followed < kMostLines;) {
    SkipBlanks(*line, pos);
    if (pos < line->size() && (*line)[pos] == '"') {
      const std::size_t start = pos;
      const std::optional<std::string> found = QuotedAt(*line, pos);
      if (!found) return value;
      if (index == item) {
        if (*found != text) return value;
        return regfile::Location(value.file, number, static_cast<int>(start) + 1,
                                 value.includedFrom);
      }
      ++index;
      SkipBlanks(*line, pos);
      if (pos < line->size() && (*line)[pos] == ',') ++pos;
      continue;
    }
    if (pos >= line->size() || (*line)[pos] != '\\') return value;
    // A '\' at the end: the list goes on with the next line that is neither blank nor a comment.
    do {
      line = sources.Line(value.file, ++number);
      ++followed;
      if (!line) return value;
      pos = 0;
      SkipBlanks(*line, pos);
    } while (followed < kMostLines && (pos >= line->size() || (*line)[pos] == ';'));
  }
  return value;
}

}  // namespace sim
