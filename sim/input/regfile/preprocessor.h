// The image builder's preprocessor, shared by every file kind of a platform image (registry
// files, .bib files): decoding, IF NAME [!] / ELSE / ENDIF, #define, $(NAME), #include and ';'
// comment lines. A file kind supplies a SourceHandler that reads the lines that remain; every
// line it sees carries its origin (file, line, column, include chain), and every error it throws
// through Fail() becomes a compiler-style diagnostic, after which the preprocessor goes on with
// the next line (up to Limits::errors).
//
// The lines it reads itself (keywords in any case):
//   - IF condition ... [ELSE] ... ENDIF, nestable and balanced within each file; the condition
//     is terms NAME [= value | == value | != value] [!] joined by || or && (condition.h); nothing
//     after ELSE or ENDIF is read. An IF whose name matches a define only when case is ignored is
//     warned about.
//   - #if / #ifdef / #ifndef / #elif / #else / #endif, the C preprocessor's conditions over the
//     same names (condition.h); each kind of conditional closes only its own.
//   - #define NAME text (the rest of the line, without a trailing comment; redefinition replaces
//     it, with a warning when it overrides a -D or changes the text), #undef NAME, #error TEXT (an
//     error where it is reached), #message TEXT (a note).
//   - $(NAME) anywhere in later lines, expanded recursively where used: a define (-D, #define,
//     with case) or a variable of the build's environment (Options::environment, in any case);
//     -U removes a name from both.
//   - #include "file": beside the including file, then on each -I directory in order, every
//     path component matched in any letter case ('\' a separator). One not found, or naming an
//     undefined $(NAME), is the warning missing-include and is skipped. Includes are textual:
//     the defines (and whatever the handler keeps, such as the current key) carry into and out
//     of the included file.
// Lines of a branch not taken are not read at all.
//
//   Preprocessor pp(options, diagnostics);
//   pp.RunFile(path, handler);        // or RunText(bytes, name, baseDir, handler)
//   in handler.Content(line): parse line.text; on bad input Fail(line.At(p), "expected ...")
#ifndef VEXAMF_SIM_INPUT_REGFILE_PREPROCESSOR_H
#define VEXAMF_SIM_INPUT_REGFILE_PREPROCESSOR_H

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/input/regfile/defines.h"
#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/loc_strings.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {

// What a parse reports besides its results: errors, then warnings and notes, each in order.
struct Diagnostics {
  std::vector<Error> errors;
  std::vector<Error> warnings;
  std::vector<SourceFile> sources;  // the files read, for the diagnostics' source lines
  std::vector<std::pair<std::string, std::string>> files;  // each file read: as named, its path
};

// One line as a file kind sees it.
struct SourceLine {
  std::string_view text;  // after $(NAME) expansion, leading blanks removed
  std::string_view raw;   // the line as written, without its line break
  Location where;         // file, line, the column of text[0], the include chain
  bool expanded = false;  // text is not a view of raw ($(NAME) was replaced)

  // The location of `p`, a position inside `text` (or its end).
  Location At(const char* p) const;
};

class Preprocessor;

// Reads the rest of a large file elsewhere while the preprocessor reads its first piece
// (pieces.h).
class PieceSplitter {
 public:
  virtual ~PieceSplitter() = default;
  // Before the lines of the file given directly: `text` is all of them after decoding, `file`
  // what they cite, `header` the first line. Returns where the preprocessor's own reading stops,
  // at the start of a line (text.size(): it reads them all).
  virtual std::size_t Start(std::string_view text, const Location& file,
                            std::string_view header) = 0;
  // Once the preprocessor has read up to there, `clean` when those lines carried nothing into
  // later ones (Preprocessor::Carried) and had no error. True: the rest was read elsewhere, to
  // the same result, and is taken from there; false: the preprocessor reads on. Called once,
  // also when the parse stops before (clean false, the answer unused); throws nothing then.
  virtual bool Finish(bool clean) = 0;
  // Before the preprocessor reads on from a line that carries into later ones (an #include makes
  // ops of lines that are not the first piece's): the other pieces are dropped at once. Finish
  // then answers false.
  virtual void Abandon() = 0;
};

class SourceHandler {
 public:
  virtual ~SourceHandler() = default;
  // The first line of each file, before the preprocessor reads it; true when it is a header
  // the handler takes (the preprocessor then skips it).
  virtual bool Header(const SourceLine& line) {
    (void)line;
    return false;
  }
  // A line in a branch taken, that is none of: blank, ';' comment, IF, ELSE, ENDIF, #define,
  // #include. Throws a Failure (see Fail) on bad input.
  virtual void Content(const SourceLine& line) = 0;
  // A '#' line that is neither #define nor #include: true when the handler takes it as a
  // comment; false makes it an error.
  virtual bool UnknownDirective(const SourceLine& line) {
    (void)line;
    return false;
  }
  // True when `line` (before expansion) keeps its ';' tail through $(NAME) expansion; by default
  // a trailing comment is dropped first, so that a $( in it is not expanded.
  virtual bool KeepsComment(std::string_view line) const {
    (void)line;
    return false;
  }
  // Where in `line` (a content line, leading blanks removed, before expansion) the part kept as
  // written begins: $(NAME) is expanded only before it. npos (the default): the whole line is
  // expanded. A .bib file keeps its path column as written, build variables and all.
  virtual std::size_t VerbatimFrom(std::string_view line) const {
    (void)line;
    return std::string_view::npos;
  }
  // Around the lines of each file, included ones too (nested inside the including file's).
  virtual void FileStart(const Location& file) { (void)file; }
  virtual void FileEnd() {}
};

class Preprocessor {
 public:
  Preprocessor(const Options& options, Diagnostics& diagnostics);
  ~Preprocessor();
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  // Reads and runs `file`; #include paths are relative to its directory. A file that cannot be
  // read is an error at line 0 of `file`.
  void RunFile(const std::filesystem::path& file, SourceHandler& handler);
  // Runs `bytes` as the contents of a file named `name` whose #include paths are relative to
  // `baseDir`; for include cycles the text counts as `baseDir / filename(name)`.
  void RunText(std::string_view bytes, const std::string& name,
               const std::filesystem::path& baseDir, SourceHandler& handler);

  // For a line's '\' continuation: the next physical line of the file being read, $(NAME)
  // expanded (no IF or # directive is seen there); null at the end of the file. The line
  // lives until the next call.
  const SourceLine* NextPhysical();
  // To look ahead: the physical lines read by NextPhysical after a MarkPhysical are read again,
  // as lines of their own, after RestorePhysical with that mark.
  std::size_t MarkPhysical() const;
  void RestorePhysical(std::size_t mark);

  // A warning or note; `name` is the warning's name for -Wno-NAME.
  void Warn(const Location& where, std::string name, std::string message);
  void Note(const Location& where, std::string message);

  // The locale's text for a LOC_ token, or null. The string files are read at the first token
  // asked for: those of the locale ($(LOCALE), 0409 when not set) beside the platform
  // (INTLTRNS\<LOCALE> beside the first file, and $(_TARGETPLATROOT)\FILES\INTLTRNS\<LOCALE>),
  // then those in each Options::stringDirs.
  const std::string* LocString(std::string_view token);
  // What LocString read: the locale and how many string files.
  std::string LocSource() const;

  // A file given directly is offered to `splitter` (null: none) before its lines are read.
  void SplitWith(PieceSplitter* splitter) { splitter_ = splitter; }
  // Reads `text`, the lines of a file from line `firstLine` on (`header` being its first line,
  // `file` what it cites), as reading the whole file would read them when nothing carries into
  // them but the key: the handler sees the header, then each line of `text`. Used on a thread of
  // its own, with a preprocessor and a handler of its own.
  void RunPiece(std::string_view text, int firstLine, const Location& file,
                std::string_view header, SourceHandler& handler);
  // Whether a line read so far may change how later lines read: a directive (every '#' line),
  // a conditional, a $(NAME) expanded, a LOC_ token looked up.
  bool Carried() const { return carried_; }

  // True once too many errors were collected; the parse has stopped.
  bool Stopped() const;
  std::size_t ErrorCount() const;

 private:
  struct Frame;
  struct OpenFile;
  void Run(std::string_view bytes, const std::string& name, const std::filesystem::path& dir,
           const std::string& id, SourceHandler& handler);
  void Lines(Frame& f, bool& first, SourceHandler& handler);
  void Line(Frame& f, std::string_view raw, SourceHandler& handler);
  bool Conditional(Frame& f, const SourceLine& line, std::string_view word);
  bool HashConditional(Frame& f, std::string_view raw);
  void Directive(Frame& f, const SourceLine& line, SourceHandler& handler);
  void Define(const SourceLine& line, const char* at);
  void Include(Frame& f, const SourceLine& line, const char* at, SourceHandler& handler);
  // `out` as the physical line `raw` (text, line and column), not expanded.
  static void Physical(Frame& f, std::string_view raw, SourceLine& out);
  // `out` with $(NAME) in `raw` replaced (the result in `storage`), when `raw` has any.
  void Expanded(std::string_view raw, bool keepComment, std::string& storage, SourceLine& out,
                Defines::Undefined undefined = Defines::Undefined::Fail,
                std::string* firstUndefined = nullptr, int column = 1);
  void Record(Error error);
  // A line read carries into later ones (Carried).
  void Carry();

  const Options& options_;
  Diagnostics& diagnostics_;
  Defines defines_;
  std::vector<Frame*> frames_;  // the files open now, outermost first
  IncludeChain includeSite_;    // the #include line of the file being opened
  int includes_ = 0;            // #include lines followed so far
  bool stopped_ = false;
  PieceSplitter* splitter_ = nullptr;
  bool carried_ = false;
  bool splitting_ = false;  // the splitter's pieces are being read: Carry abandons them
  bool inPiece_ = false;  // RunPiece: no string file is read here
  bool stringsRead_ = false;
  std::size_t stringFiles_ = 0;
  std::string locale_;
  LocStrings strings_;
  std::filesystem::path firstDir_;  // the directory of the first file
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_PREPROCESSOR_H
