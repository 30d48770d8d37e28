// $(NAME) expansion. Expansion is textual and recursive (a define's text may name other
// defines); the self-reference check, the nesting cap and the size caps keep it finite.
#include "sim/input/regfile/defines.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/scan.h"

namespace regfile {

// Keeps two name tables, defines matched with case and environment variables stored under
// upper-case names, and replaces $(NAME) in a line from them. The constructor fills both from the
// options; Set and Remove change them as the parse goes on. Find is the one lookup, defines first,
// and both Has and the expansion rest on it. Expand resets the per-line state and runs ExpandInto,
// which calls itself on each define's text and writes through Append, while the replacement and
// byte totals carry on from line to line.
std::string Defines::Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = ToUpperAscii(c);
  return folded;
}

Defines::Defines(const Options& options, const Limits& limits) : limits_(limits) {
  for (const auto& [name, text] : options.environment) {
    if (!text.empty()) environment_[Folded(name)] = text;
  }
  for (const std::string& entry : options.defines) {
    // Only the first '=' splits: "A=b=c" defines A as "b=c". Without one, substr(0, npos) takes
    // the whole entry as the name.
    const std::size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    const std::string text = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    texts_[name] = Entry{text, Previous::From::CommandLine, Location{}};
  }
  // Runs after both tables are filled, so an undefine wins over a define of the same name.
  for (const std::string& name : options.undefines) {
    texts_.erase(name);
    environment_.erase(Folded(name));
  }
}

Defines::Previous Defines::Set(std::string_view name, std::string_view text,
                               const Location& where) {
  // A new name gets a value-initialized Entry, whose `from` is None, so the caller can tell a
  // first definition from a redefinition.
  Entry& entry = texts_[std::string(name)];
  Previous previous{entry.from, std::move(entry.text), std::move(entry.where)};
  entry = Entry{std::string(text), Previous::From::Define, where};
  return previous;
}

// Both tables are cleared: with the define alone erased, Find would fall through to a variable of
// the same name.
void Defines::Remove(std::string_view name) {
  texts_.erase(std::string(name));
  environment_.erase(Folded(name));
}

// The pointer leads into the table and holds until that entry is changed or removed. A define with
// empty text still gives a non-null pointer.
const std::string* Defines::Find(std::string_view name) const {
  const auto defined = texts_.find(std::string(name));
  if (defined != texts_.end()) return &defined->second.text;
  if (environment_.empty()) return nullptr;
  const auto variable = environment_.find(Folded(name));
  return variable == environment_.end() ? nullptr : &variable->second;
}

bool Defines::Has(std::string_view name) const { return Find(name) != nullptr; }

std::string Defines::CaseMatch(std::string_view name) const {
  for (const auto& [defined, entry] : texts_) {
    if (defined != name && EqualsNoCase(defined, name)) return defined;
  }
  return {};
}

void Defines::Expand(std::string_view in, const Location& where, std::string& out,
                     Undefined undefined, std::string* firstUndefined) {
  out.clear();
  // A Failure thrown during an earlier expansion skips its pop_back calls, so names may be left
  // here.
  active_.clear();
  undefined_ = undefined;
  firstUndefined_ = firstUndefined;
  ExpandInto(in, where, out);
  expandedTotal_ += out.size();
  if (expandedTotal_ > limits_.expandedBytes) {
    Fail(where.file.str(), where.line,
         "$(NAME) expansions exceed " + std::to_string(limits_.expandedBytes) + " bytes in total");
  }
}

void Defines::Append(std::string_view piece, const Location& where, std::string& out) const {
  // Checked before appending, so `out` never grows past the limit, however deep the nesting.
  if (out.size() + piece.size() > limits_.lineBytes) {
    Fail(where.file.str(), where.line,
         "line exceeds " + std::to_string(limits_.lineBytes) + " bytes after $(NAME) expansion");
  }
  out.append(piece);
}

void Defines::ExpandInto(std::string_view in, const Location& where, std::string& out) {
  std::size_t i = 0;
  while (i < in.size()) {
    const std::size_t dollar = in.find("$(", i);
    if (dollar == std::string_view::npos) {
      Append(in.substr(i), where, out);
      return;
    }
    Append(in.substr(i, dollar - i), where, out);
    std::size_t end = dollar + 2;
    while (end < in.size() && IsIdentChar(in[end])) ++end;
    const std::string_view name = in.substr(dollar + 2, end - dollar - 2);
    // The place of the '$(' in the line as written, when this is the line and not a define's
    // text.
    Location at = where;
    // With the line at column 5 and '$(' at offset 3, the column is 8.
    at.column = active_.empty() && where.column > 0
                    ? where.column + static_cast<int>(dollar)
                    : 0;
    // Comes before the lookup, so a malformed '$(' fails even under Keep or Empty.
    if (name.empty() || end >= in.size() || in[end] != ')') {
      Fail(at, "expected a name and ')' after '$('");
    }
    const std::string* text = Find(name);
    if (text == nullptr) {
      if (undefined_ == Undefined::Fail) {
        Fail(at,
             "unresolved token $(" + std::string(name) + "): " + std::string(name) +
                 " is not defined",
             "define it with -D " + std::string(name) + "=... or in the environment");
      }
      if (undefined_ == Undefined::Keep) {
        if (firstUndefined_ != nullptr && firstUndefined_->empty()) *firstUndefined_ = name;
        Append(in.substr(dollar, end + 1 - dollar), where, out);
      }
      i = end + 1;
      continue;
    }
    // `active_` holds only the names enclosing this one, so $(A)$(A) side by side is fine, while A
    // naming B naming A fails.
    if (std::find(active_.begin(), active_.end(), name) != active_.end()) {
      Fail(at, "$(" + std::string(name) + ") expands to itself");
    }
    if (active_.size() >= limits_.expansionDepth) {
      Fail(at, "$(" + std::string(name) + ") nests defines deeper than " +
                   std::to_string(limits_.expansionDepth));
    }
    // Counts across the whole parse. It also bounds defines that expand to nothing, which the byte
    // limits would not notice.
    if (++replacements_ > limits_.expansions) {
      Fail(at, "more than " + std::to_string(limits_.expansions) + " $(NAME) replacements");
    }
    // The view points into `in`, the caller's line or a stored text; expansion leaves the tables
    // unchanged, so it stays valid until popped.
    active_.push_back(name);
    ExpandInto(*text, where, out);
    active_.pop_back();
    i = end + 1;
  }
}

}  // namespace regfile
