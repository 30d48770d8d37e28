// One file of a parse: its lines, directives and conditionals; #include recurses into another
// FileParser sharing the same Session, so included lines land in place.
#ifndef VEXAMF_SIM_REGFILE_FILE_PARSER_H
#define VEXAMF_SIM_REGFILE_FILE_PARSER_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/regfile/conditionals.h"
#include "sim/regfile/lines.h"
#include "sim/regfile/session.h"
#include "sim/regfile/value_line.h"

namespace regfile {

class FileParser : private LineFeed {
 public:
  // `text` is decoded (see DecodeText); `name` is shown in messages; `dir` is where the file's
  // includes are looked up; `id` identifies it for include cycles.
  FileParser(Session& session, std::string_view text, std::string name, std::filesystem::path dir,
             std::string id);

  // Parses the whole file, appending to session.result. Throws a Failure on bad input.
  void Run();

 private:
  bool NextLine(std::string_view& text, int& number) override;

  void Line(std::string_view raw);
  bool Conditional(std::string_view word, std::string_view rest);
  void Directive(std::string_view raw);
  void Include(std::string_view arg);
  void Content(std::string_view raw);
  void Key(std::string_view line);
  void Value(std::string_view line);
  // `raw` with $(NAME) replaced (and a trailing comment dropped unless `keepComment`); `raw`
  // itself when it has no '$'. The result lives in `storage` until the next call with it.
  std::string_view Expanded(std::string_view raw, bool keepComment, std::string& storage);
  [[noreturn]] void Fail(std::string message) const;

  Session& s_;
  LineReader lines_;
  bool mayExpand_;  // the file has a "$(" somewhere: only then look for one in each line
  std::string name_;
  std::filesystem::path dir_;
  std::string id_;
  bool ansi_ = true;
  Conditionals conditionals_;
  std::string lineStorage_;                // the current line after expansion
  std::string continuationStorage_;        // a continuation line after expansion
  std::vector<std::uint8_t> dataScratch_;  // see ValueContext
  std::string textScratch_;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_REGFILE_FILE_PARSER_H
