// The names of one parse: -D options and #define lines, and $(NAME) expansion over them.
#ifndef VEXAMF_SIM_REGFILE_DEFINES_H
#define VEXAMF_SIM_REGFILE_DEFINES_H

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/regfile/regfile.h"

namespace regfile {

class Defines {
 public:
  // `options` entries are "NAME" (text "") or "NAME=text".
  Defines(const std::set<std::string>& options, const Limits& limits);

  // Defines or redefines `name`; `text` is expanded where it is used, not here.
  void Set(std::string_view name, std::string_view text);
  bool Has(std::string_view name) const;

  // Replaces every $(NAME) in `in`, recursively, writing the result to `out`. Throws a Failure
  // at `where` for an undefined or self-referring name, for a '$(' without a name and ')', and
  // when the line or the parse's total would pass the limits.
  void Expand(std::string_view in, const Location& where, std::string& out);

 private:
  void ExpandInto(std::string_view in, const Location& where, std::string& out);
  void Append(std::string_view piece, const Location& where, std::string& out) const;

  std::unordered_map<std::string, std::string> texts_;
  const Limits& limits_;
  std::size_t expandedTotal_ = 0;         // bytes of expanded lines so far
  std::size_t replacements_ = 0;          // $(NAME)s replaced so far, nested ones included
  std::vector<std::string_view> active_;  // names being expanded, outermost first
};

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_DEFINES_H
