// The names of one parse: the build's environment, -D and -U options, #define and #undef lines,
// and $(NAME) expansion over them.
//
// A name is looked up among the defines first (-D and #define, with case), then in the
// environment, whose names ignore letter case as the build's command shell has them. An empty
// environment variable is not set, as the shell has it.
#ifndef VEXAMF_SIM_INPUT_REGFILE_DEFINES_H
#define VEXAMF_SIM_INPUT_REGFILE_DEFINES_H

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

class Defines {
 public:
  // `options` entries are "NAME" (text "") or "NAME=text"; `undefines` are removed from the
  // options and from `environment` (names without regard to case).
  Defines(const Options& options, const Limits& limits);

  // What `name` held before a Set: nothing, a -D option, or a #define at `where`.
  struct Previous {
    enum class From { None, CommandLine, Define } from = From::None;
    std::string text;
    Location where;
  };

  // Defines or redefines `name` by a #define at `where`; `text` is expanded where it is used,
  // not here.
  Previous Set(std::string_view name, std::string_view text, const Location& where);
  // #undef: the name is no longer defined, as a define nor as a variable of the environment.
  void Remove(std::string_view name);
  bool Has(std::string_view name) const;
  // The text `name` stands for, or null when it is not defined.
  const std::string* Find(std::string_view name) const;
  // A defined name that equals `name` when case is ignored (but not exactly), or "".
  std::string CaseMatch(std::string_view name) const;

  // What an undefined $(NAME) does: an error, left as written (the first such name goes to
  // `undefined`), or read as empty text.
  enum class Undefined { Fail, Keep, Empty };

  // Replaces every $(NAME) in `in`, recursively, writing the result to `out`. `where` is the
  // place of in[0] (a column of 0: not known). Throws a Failure for an undefined name (with
  // Undefined::Fail, at its column), a self-referring one, a '$(' without a name and ')', and
  // when the line or the parse's total would pass the limits.
  void Expand(std::string_view in, const Location& where, std::string& out,
              Undefined undefined = Undefined::Fail, std::string* firstUndefined = nullptr);

 private:
  void ExpandInto(std::string_view in, const Location& where, std::string& out);
  void Append(std::string_view piece, const Location& where, std::string& out) const;
  static std::string Folded(std::string_view name);

  struct Entry {
    std::string text;
    Previous::From from;
    Location where;
  };
  std::unordered_map<std::string, Entry> texts_;
  std::unordered_map<std::string, std::string> environment_;  // by upper-case name
  const Limits& limits_;
  std::size_t expandedTotal_ = 0;         // bytes of expanded lines so far
  std::size_t replacements_ = 0;          // $(NAME)s replaced so far, nested ones included
  std::vector<std::string_view> active_;  // names being expanded, outermost first
  Undefined undefined_ = Undefined::Fail;
  std::string* firstUndefined_ = nullptr;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_DEFINES_H
