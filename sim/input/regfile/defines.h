// The names of one parse: -D options and #define lines, and $(NAME) expansion over them.
#ifndef VEXAMF_SIM_INPUT_REGFILE_DEFINES_H
#define VEXAMF_SIM_INPUT_REGFILE_DEFINES_H

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

class Defines {
 public:
  // `options` entries are "NAME" (text "") or "NAME=text".
  Defines(const std::set<std::string>& options, const Limits& limits);

  // What `name` held before a Set: nothing, a -D option, or a #define at `where`.
  struct Previous {
    enum class From { None, CommandLine, Define } from = From::None;
    std::string text;
    Location where;
  };

  // Defines or redefines `name` by a #define at `where`; `text` is expanded where it is used,
  // not here.
  Previous Set(std::string_view name, std::string_view text, const Location& where);
  bool Has(std::string_view name) const;
  // A defined name that equals `name` when case is ignored (but not exactly), or "".
  std::string CaseMatch(std::string_view name) const;

  // Replaces every $(NAME) in `in`, recursively, writing the result to `out`. Throws a Failure
  // at `where` for an undefined or self-referring name, for a '$(' without a name and ')', and
  // when the line or the parse's total would pass the limits.
  void Expand(std::string_view in, const Location& where, std::string& out);

 private:
  void ExpandInto(std::string_view in, const Location& where, std::string& out);
  void Append(std::string_view piece, const Location& where, std::string& out) const;

  struct Entry {
    std::string text;
    Previous::From from;
    Location where;
  };
  std::unordered_map<std::string, Entry> texts_;
  const Limits& limits_;
  std::size_t expandedTotal_ = 0;         // bytes of expanded lines so far
  std::size_t replacements_ = 0;          // $(NAME)s replaced so far, nested ones included
  std::vector<std::string_view> active_;  // names being expanded, outermost first
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_DEFINES_H
