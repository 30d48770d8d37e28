#include "sim/diagnostics/list_item_place.h"

#include <optional>
#include <string>

#include "sim/input/regfile/scan.h"

namespace sim {
namespace {

constexpr int kMostLines = 4096;  // continuation lines followed before giving up

// Reads the quoted string at the cursor (its escapes \\ and \" undone) and moves past it; none
// (the cursor where it was) when there is not one.
std::optional<std::string> Quoted(regfile::Cursor& at) {
  const std::string_view rest = at.Rest();
  if (rest.empty() || rest[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == '"')) {
      out.push_back(rest[++i]);
    } else if (rest[i] == '"') {
      at.Advance(i + 1);
      return out;
    } else {
      out.push_back(rest[i]);
    }
  }
  return std::nullopt;
}

}  // namespace

regfile::Location ListItemPlace(regfile::SourceLines& sources, const regfile::Location& value,
                                std::size_t item, std::string_view text) {
  int number = value.line;
  std::optional<std::string> line = sources.Line(value.file.str(), number);
  if (!line) return value;
  const std::size_t column = value.column > 0 ? static_cast<std::size_t>(value.column - 1) : 0;
  if (column > line->size()) return value;
  regfile::Cursor at(*line);
  at.Advance(column);
  // The name, '=' and the list's type.
  if (!at.Eat('@') && !Quoted(at)) return value;
  at.SkipBlanks();
  if (!at.Eat('=')) return value;
  at.SkipBlanks();
  if (!at.EatNoCase("multi_sz:")) return value;
  std::size_t index = 0;
  for (int followed = 0; followed < kMostLines;) {
    at.SkipBlanks();
    if (at.Peek() == '"') {
      const std::size_t start = at.Pos();
      const std::optional<std::string> found = Quoted(at);
      if (!found) return value;
      if (index == item) {
        if (*found != text) return value;
        return regfile::Location(value.file, number, static_cast<int>(start) + 1,
                                 value.includedFrom);
      }
      ++index;
      at.SkipBlanks();
      at.Eat(',');
      continue;
    }
    if (!at.Eat('\\')) return value;
    // A '\' at the end: the list goes on with the next line that is neither blank nor a comment.
    do {
      line = sources.Line(value.file.str(), ++number);
      ++followed;
      if (!line) return value;
      at.Reset(*line);
    } while (followed < kMostLines && at.AtLineEnd());
  }
  return value;
}

}  // namespace sim
