// Map:
//   RunFile, RunText  read and decode a file, then Run
//   Run               the header line, every line, the IF balance; a Failure on one line is
//                     recorded and the next line read
//   Line              IF/ELSE/ENDIF first (they count even in branches not taken), then comments,
//                     directives, and the content the handler reads
//   Define, Include   the two directives
//   Expanded          $(NAME) replaced, with the columns of the result
#include "sim/input/regfile/preprocessor.h"

#include <utf8.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/condition.h"
#include "sim/input/regfile/conditionals.h"
#include "sim/input/regfile/decode.h"
#include "sim/input/regfile/file_bytes.h"
#include "sim/input/regfile/find_file.h"
#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/open_reason.h"
#include "sim/input/regfile/scan.h"
#include "sim/text/suggest.h"

namespace regfile {
namespace fs = std::filesystem;
namespace {

// Thrown once the error cap is reached: ends the whole parse.
struct Stop {};

// The result is a view into the same buffer, not a copy. Callers subtract pointers to find how
// many blanks were skipped: for "  [K" the text starts 2 bytes in, so Physical gives it column 3.
std::string_view SkipLeadingBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// Text without the Ctrl-Z (0x1A) that old editors end a file with, and the line breaks around it.
std::string_view WithoutEndOfFileMark(std::string_view text) {
  // The breaks at the end are stepped over only to look for the mark. Without one the text is
  // returned whole, those breaks included. With one, the mark and what follows it go and the
  // breaks before it stay: "A\n\x1A\r\n" becomes "A\n".
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  if (end == 0 || text[end - 1] != '\x1A') return text;
  return text.substr(0, end - 1);
}

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// On TooLarge `bytes` may already hold the content, so callers go by the status and not by whether
// `bytes` is set. A file that comes through the readFile hook has no size to ask for first, so it
// is measured once it is in memory.
ReadStatus Read(const Options& options, const fs::path& path, SharedBytes& bytes) {
  const std::uintmax_t limit = options.limits.fileBytes;
  if (options.readFile) {
    std::string text;
    if (!options.readFile(path, text)) return ReadStatus::CannotOpen;
    bytes = HoldBytes(std::move(text));
    return bytes->size() > limit ? ReadStatus::TooLarge : ReadStatus::Ok;
  }
  // Devices, pipes and directories are refused: they could block or never end. The size is
  // checked before a byte is read, and again after (a file may grow).
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return ReadStatus::CannotOpen;
  if (size > limit) return ReadStatus::TooLarge;
  if (!ReadFileBytes(path, bytes).reason.empty()) return ReadStatus::CannotOpen;
  return bytes->size() > limit ? ReadStatus::TooLarge : ReadStatus::Ok;
}

// ": No such file or directory": the system's reason a file on disk cannot be read.
std::string Because(const Options& options, const fs::path& path) {
  if (options.readFile) return "";
  const std::string reason = OpenReason(path);
  return reason.empty() ? "" : ": " + reason;
}

// What identifies `path` for include cycles: its canonical form on disk, else the lexically
// normal one.
std::string IdOf(const Options& options, const fs::path& path) {
  // Two spellings of one file have to give the same string, or Include would miss a cycle. The
  // disk form resolves links as well; with the hook only the text of the path counts, so
  // "a/../b.reg" and "b.reg" match.
  if (!options.readFile) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (!ec) return canonical.string();
  }
  return path.lexically_normal().string();
}

}  // namespace

// `p` must point into `text` or just past its end. The column grows by the distance in bytes: with
// the text at column 3, a pointer 4 bytes in gives column 7. File, line and include chain are
// taken over unchanged.
Location SourceLine::At(const char* p) const {
  Location at = where;
  at.column = where.column + static_cast<int>(p - text.data());
  return at;
}

struct Preprocessor::Frame {
  // `lines` works on the caller's text, which therefore has to outlive the Frame. The strings are
  // moved out of the parameters, so `conditionals` is given the member `name`, which is declared,
  // and so initialized, before it.
  Frame(std::string_view text, std::string n, fs::path d, std::string i, IncludeChain c)
      : lines(text),
        mayExpand(text.find("$(") != std::string_view::npos),
        name(std::move(n)),
        dir(std::move(d)),
        id(std::move(i)),
        chain(std::move(c)),
        conditionals(name) {
    current.where = Location(name, 0, 0, chain);
    continuation.where = current.where;
  }

  LineReader lines;
  // Mutable because MarkPhysical is const and still adds to it.
  mutable std::vector<LineReader::Mark> marks;  // MarkPhysical's
  bool mayExpand;  // the file has a "$(" somewhere: only then look for one in each line
  std::string name;
  fs::path dir;
  std::string id;
  IncludeChain chain;
  Conditionals conditionals;
  std::string lineStorage;          // the current line after expansion
  // Kept apart from lineStorage because the handler may read continuation lines while it still
  // uses the current line, whose text is a view into lineStorage once expanded.
  std::string continuationStorage;  // a continuation line after expansion
  SourceLine current;               // the line being read, for diagnostics
  SourceLine continuation;          // the continuation line read last
};

// A file on the stack of those open, and open for the handler, until its reading ends however it
// ends (a Stop at the error cap unwinds every file open).
struct Preprocessor::OpenFile {
  OpenFile(Preprocessor& pp, Frame& frame, const Location& where, SourceHandler& handler)
      : pp_(pp), handler_(handler) {
    // The frame is pushed before the handler hears of the file and popped after FileEnd, so a
    // handler that calls back at either moment finds this file on top. The stack holds a plain
    // pointer: the Frame must be declared before the OpenFile and so outlive it.
    pp_.frames_.push_back(&frame);
    handler_.FileStart(where);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    handler_.FileEnd();
    pp_.frames_.pop_back();
  }

 private:
  Preprocessor& pp_;
  SourceHandler& handler_;
};

Preprocessor::Preprocessor(const Options& options, Diagnostics& diagnostics)
    : options_(options), diagnostics_(diagnostics), defines_(options, options.limits) {}

Preprocessor::~Preprocessor() = default;

bool Preprocessor::Stopped() const { return stopped_; }
std::size_t Preprocessor::ErrorCount() const { return diagnostics_.errors.size(); }

// Completes an error with what its thrower may not have known, the include chain and the expanded
// text of the line, then stores it. Reaching the cap throws Stop, which the catch of Failure in
// Lines lets through, so it unwinds to RunFile, RunText or RunPiece. A cap of 0 or less acts as 1.
void Preprocessor::Record(Error error) {
  if (!frames_.empty()) {
    const Frame& f = *frames_.back();
    if (error.where.file == f.name && !error.where.includedFrom) error.where.includedFrom = f.chain;
    for (const SourceLine* line : {&f.current, &f.continuation}) {
      if (error.source.empty() && line->expanded && error.where.line == line->where.line &&
          error.where.file == line->where.file) {
        // `text` lies in the expansion's storage, column - 1 bytes from its start, so stepping
        // back that far recovers the whole line with its leading blanks. For storage "  abc" the
        // text is "abc" at column 3: 2 bytes back, 3 + 2 = 5 bytes long.
        error.source =
            std::string(line->text.data() - (line->where.column - 1),
                        line->text.size() + static_cast<std::size_t>(line->where.column - 1));
      }
    }
  }
  diagnostics_.errors.push_back(std::move(error));
  if (diagnostics_.errors.size() >= static_cast<std::size_t>(std::max(options_.limits.errors, 1))) {
    stopped_ = true;
    throw Stop{};
  }
}

// Warnings and notes share one list, in the order they are reported. They do not count towards the
// error cap and do not throw, so the caller goes on with its line.
void Preprocessor::Warn(const Location& where, std::string name, std::string message) {
  Error warning{where, std::move(message), Severity::Warning, std::move(name)};
  diagnostics_.warnings.push_back(std::move(warning));
}

void Preprocessor::Note(const Location& where, std::string message) {
  diagnostics_.warnings.push_back(Error{where, std::move(message), Severity::Note});
}

void Preprocessor::RunFile(const fs::path& file, SourceHandler& handler) {
  const std::string name = file.string();
  try {
    SharedBytes bytes;
    switch (Read(options_, file, bytes)) {
      case ReadStatus::Ok:
        break;
      case ReadStatus::CannotOpen:
        Record(Error{Location{name, 0}, "cannot open file" + Because(options_, file)});
        return;
      case ReadStatus::TooLarge:
        Record(Error{Location{name, 0}, "file is larger than " +
                                            std::to_string(options_.limits.fileBytes) + " bytes"});
        return;
    }
    // Added before Run, which looks at the last source to record where the text starts in these
    // bytes. Both this entry and the local pointer hold the bytes while Run reads views into them.
    diagnostics_.sources.push_back(SourceFile{name, bytes, EncodingOf(options_, name)});
    diagnostics_.files.emplace_back(name, file.string());
    // The directory of the outermost file, kept for LocString: string files are looked for beside
    // it, not beside an included file.
    firstDir_ = file.parent_path();
    Run(*bytes, name, file.parent_path(), IdOf(options_, file), handler);
  } catch (const Stop&) {
  } catch (const std::bad_alloc&) {
    // Stored directly and not through Record, which could throw Stop from inside this handler,
    // where the catch above no longer applies.
    stopped_ = true;
    diagnostics_.errors.push_back(Error{Location{name, 0}, "out of memory"});
  }
}

void Preprocessor::RunText(std::string_view bytes, const std::string& name, const fs::path& baseDir,
                           SourceHandler& handler) {
  try {
    firstDir_ = baseDir;
    // The id is built from the directory and the bare file name, so that a file on disk that
    // includes the one this text stands for is seen as a cycle. No source is registered here,
    // unlike in RunFile.
    Run(bytes, name, baseDir, IdOf(options_, baseDir / fs::path(name).filename()), handler);
  } catch (const Stop&) {
  } catch (const std::bad_alloc&) {
    stopped_ = true;
    diagnostics_.errors.push_back(Error{Location{name, 0}, "out of memory"});
  }
}

// Reads one file from its bytes to the check of its blocks, and is entered again by Include for
// each file included. Locals are ordered by lifetime: the decoded text first, then the Frame that
// views it, then the guards that close the file and the pieces, which are undone first.
void Preprocessor::Run(std::string_view bytes, const std::string& name, const fs::path& dir,
                       const std::string& id, SourceHandler& handler) {
  DecodedText decoded;
  try {
    decoded = DecodeText(bytes, name, EncodingOf(options_, name));
  } catch (Failure& failure) {
    // This file has no Frame yet, so Record would find the including file on top of the stack,
    // whose name differs, and leave the chain empty. It is filled in here.
    if (!failure.error.where.includedFrom) failure.error.where.includedFrom = includeSite_;
    Record(std::move(failure.error));
    return;
  }
  // Text that needed no conversion is a view into `bytes`, and its distance from their start is
  // kept with the source: 3 when three bytes are skipped. The pointers are compared because text
  // given to RunText has no source entry, and the last one may belong to another file.
  if (!decoded.isConverted && !diagnostics_.sources.empty()) {
    SourceFile& source = diagnostics_.sources.back();
    if (source.bytes != nullptr && source.bytes->data() == bytes.data()) {
      source.utf8From = static_cast<std::size_t>(decoded.original.data() - bytes.data());
    }
  }
  const std::string_view text = WithoutEndOfFileMark(decoded.Text());
  Frame frame(text, name, dir, id, includeSite_);
  if (decoded.ansiFallback) {
    Note(Location{name, 0, 0, includeSite_},
         "not valid UTF-8 and without a byte-order mark: read as Windows-1252");
  }
  const OpenFile open(*this, frame, Location{name, 0, 0, frame.chain}, handler);
  std::size_t stop = text.size();
  // Only the outermost file is split: it is already on the stack, hence the size of 1. A "$("
  // anywhere rules it out, since expansions depend on the defines and count towards caps of the
  // whole parse.
  if (splitter_ != nullptr && frames_.size() == 1 && !frame.mayExpand) {
    std::string_view header;
    LineReader(text).Next(header);
    // Start returns the whole size when it does not split, so `stop` below the size means that
    // pieces are being read on other threads.
    stop = splitter_->Start(text, Location(frame.current.where.file, 0, 0, frame.chain), header);
  }
  // The pieces read elsewhere are done with the text before it goes, however this returns.
  struct Pieces {
    PieceSplitter* splitter;
    bool open;
    ~Pieces() {
      if (open) splitter->Finish(false);
    }
  } pieces{splitter_, stop < text.size()};
  frame.lines.EndAt(stop);
  // From here on Carry can drop the pieces as soon as a line makes them useless, without waiting
  // for the end of the first one.
  splitting_ = pieces.open;
  bool first = true;
  Lines(frame, first, handler);
  if (pieces.open) {
    // Cleared before Finish is called, so that the guard does not call it a second time when the
    // scope is left.
    pieces.open = false;
    splitting_ = false;
    const bool clean = !carried_ && diagnostics_.errors.empty();
    if (!splitter_->Finish(clean)) {
      // The pieces were not taken, so the same frame reads on from where the first piece stopped,
      // with its line number and blocks as they are. `first` is false by now and the header is not
      // asked for twice.
      frame.lines.EndAt(text.size());
      Lines(frame, first, handler);
    }
  }
  try {
    // Each Frame has its own Conditionals, so a block has to be closed in the file that opened it.
    // This can be judged only after the last line, the rest behind a dropped split included.
    frame.conditionals.Finish();
  } catch (Failure& failure) {
    failure.error.where.includedFrom = frame.chain;
    Record(std::move(failure.error));
  }
}

// Called for a line whose effect reaches later lines, which pieces read apart could not know of.
// In the first piece this ends the others at once; `splitting_` is cleared first so that Abandon
// is called once. In any other piece only the flag is set, and PieceReader::Read then marks that
// piece as not clean.
void Preprocessor::Carry() {
  carried_ = true;
  if (splitting_) {
    splitting_ = false;
    splitter_->Abandon();
  }
}

// A Failure costs the line it came from and no more. Content may take further lines through
// NextPhysical; they come from the same reader, so the loop goes on behind them.
void Preprocessor::Lines(Frame& f, bool& first, SourceHandler& handler) {
  std::string_view raw;
  while (f.lines.Next(raw)) {
    try {
      if (first) {
        // Cleared before the handler is asked, so that a header that fails is not tried again on
        // the next line. When Header returns false the line is read below like any other.
        first = false;
        Physical(f, raw, f.current);
        if (handler.Header(f.current)) continue;
      }
      Line(f, raw, handler);
    } catch (Failure& failure) {
      Record(std::move(failure.error));
    }
  }
}

void Preprocessor::RunPiece(std::string_view text, int firstLine, const Location& file,
                            std::string_view header, SourceHandler& handler) {
  inPiece_ = true;
  try {
    // A piece has neither a directory nor an id of its own. Only #include uses them, and a line
    // starting with '#' has called Carry by then, so what it does in a piece is not kept.
    Frame frame(text, file.file.str(), fs::path(), std::string(), file.includedFrom);
    // The same file as the one the rest of it cites.
    frame.current.where = Location(file.file, 0, 0, file.includedFrom);
    frame.continuation.where = frame.current.where;
    // Next counts up before the line is used, so the number set is one less: a piece whose first
    // line is 501 starts from 500. Its diagnostics then cite lines of the whole file.
    frame.lines.Restore(LineReader::Mark{0, firstLine - 1});
    const OpenFile open(*this, frame, frame.current.where, handler);
    // What the header says of the file (ANSI or not) holds for every piece of it.
    SourceLine first;
    first.raw = header;
    first.text = SkipLeadingBlanks(header);
    first.where = frame.current.where;
    first.where.line = 1;
    first.where.column = static_cast<int>(first.text.data() - header.data()) + 1;
    handler.Header(first);
    bool atFileStart = false;
    Lines(frame, atFileStart, handler);
  } catch (const Stop&) {
  } catch (const std::bad_alloc&) {
    stopped_ = true;
    diagnostics_.errors.push_back(Error{Location{file.file, 0}, "out of memory"});
  }
}

void Preprocessor::Line(Frame& f, std::string_view raw, SourceHandler& handler) {
  // With 0 here the continuation of an earlier line no longer matches by its number, and Record
  // does not show its text for an error on this line.
  f.continuation.where.line = 0;
  Physical(f, raw, f.current);
  const std::string_view t = f.current.text;
  if (t.empty()) return;
  if (IsIdentStart(t[0])) {
    const std::string_view word = Cursor(t).PeekIdent();
    // Looked at before the Active test, because an IF inside a branch not taken still has to pair
    // with its own ENDIF. Any such line carries, since it decides whether later lines count.
    if (Conditional(f, f.current, word)) {
      Carry();
      return;
    }
  } else if (t[0] == '#') {
    Carry();
    if (HashConditional(f, raw)) return;
  }
  if (f.conditionals.InBlock()) {
    const Misspelt word = MisspeltConditional(t);
    // The near miss is only noted with the open block. The line itself is still skipped or read as
    // content below.
    if (!word.meant.empty()) f.conditionals.NearMiss(f.current.where.line, word.said, word.meant);
  }
  // Nothing before this point expands a name or runs a directive, so a branch not taken neither
  // changes the defines nor reports names they lack.
  if (!f.conditionals.Active() || t[0] == ';') return;
  if (t[0] == '#') {
    Directive(f, f.current, handler);
    return;
  }
  if (f.mayExpand) {
    const std::size_t verbatim = handler.VerbatimFrom(t);
    if (verbatim >= t.size()) {
      Expanded(raw, handler.KeepsComment(t), f.lineStorage, f.current);
    } else {
      // The head expanded, the tail behind it as written.
      const std::string_view tail = t.substr(verbatim);
      // `tail` is a view into `raw`, so the distance between them is the length of the head with
      // its leading blanks. With 2 blanks and `verbatim` at 8, the first 10 bytes are expanded.
      // The head is kept whole: a ';' in it is not cut off.
      Expanded(raw.substr(0, static_cast<std::size_t>(tail.data() - raw.data())), true,
               f.lineStorage, f.current);
      // A head without "$(" leaves the line untouched, tail included, and nothing must be added.
      // Otherwise the text is remembered as an offset, because append may move the storage and
      // leave the old view pointing at freed memory.
      if (f.current.expanded) {
        const auto at = static_cast<std::size_t>(f.current.text.data() - f.lineStorage.data());
        f.lineStorage.append(tail);
        f.current.text = std::string_view(f.lineStorage).substr(at);
      }
    }
  }
  // Tested again because an expansion can leave an empty line or one that starts with ';'.
  if (f.current.text.empty() || f.current.text[0] == ';') return;
  handler.Content(f.current);
}

bool Preprocessor::Conditional(Frame& f, const SourceLine& line, std::string_view word) {
  using Kind = Conditionals::Kind;
  const int number = line.where.line;
  const std::size_t after = word.size();
  const bool more = after < line.text.size();
  // The keyword stands alone or is followed by a blank (ENDIF also by a comment).
  if (more && !IsBlank(line.text[after]) && line.text[after] != ';' && line.text[after] != '!') {
    // A keyword followed directly by anything else is ordinary content: "IF=1" is not a condition,
    // while "ENDIF;x" ends a block.
    return false;
  }
  if (EqualsNoCase(word, "IF")) {
    if (!f.conditionals.Active()) {
      // In a branch not taken the condition is not evaluated, so it cannot raise errors or
      // warnings. The block is opened as false to give its ENDIF a partner.
      f.conditionals.If(Kind::If, false, number);
      return true;
    }
    bool condition = false;
    try {
      condition = ImageCondition(line, after, defines_,
                                 [this](const Location& at, const std::string& name,
                                        const std::string& defined) {
                                   Warn(at, sim::warning::kIfCase,
                                        "IF " + name +
                                            " is not defined: names are compared with case, "
                                            "and \"" +
                                            defined + "\" differs only in case");
                                 });
    } catch (const Failure&) {
      // The block is opened all the same, and read as false: its ENDIF is no second error.
      f.conditionals.If(Kind::If, false, number);
      throw;
    }
    f.conditionals.If(Kind::If, condition, number);
    return true;
  }
  // The image tools read nothing after ELSE and ENDIF: a comment, the IF's name, any text.
  if (EqualsNoCase(word, "ELSE")) {
    f.conditionals.Else(Kind::If, number);
    return true;
  }
  if (EqualsNoCase(word, "ENDIF")) {
    f.conditionals.End(Kind::If, number);
    return true;
  }
  return false;
}

bool Preprocessor::HashConditional(Frame& f, std::string_view raw) {
  using Kind = Conditionals::Kind;
  const SourceLine& line = f.current;
  Cursor c(line.text);
  c.Advance();  // '#'
  c.SkipBlanks();
  const std::string_view word = c.PeekIdent();
  // These words are matched with case, unlike IF, ELSE and ENDIF: "#IF" returns false here and
  // goes on to Directive if the branch is taken.
  const bool isIf = word == "if" || word == "ifdef" || word == "ifndef";
  if (!isIf && word != "elif" && word != "else" && word != "endif") return false;
  const int number = line.where.line;
  const std::size_t from = c.Pos() + word.size();
  if (word == "else") {
    f.conditionals.Else(Kind::HashIf, number);
    return true;
  }
  if (word == "endif") {
    f.conditionals.End(Kind::HashIf, number);
    return true;
  }
  // A function and not a value, so that the condition is worked out only on demand: a #if in a
  // branch not taken skips it, and for #elif the decision is left to Elif.
  const auto evaluate = [&]() -> bool {
    if (word == "ifdef" || word == "ifndef") {
      Cursor name(line.text.substr(from));
      name.SkipBlanks();
      const std::string_view ident = name.PeekIdent();
      if (ident.empty()) Fail(line.At(line.text.data() + from), "#" + std::string(word) + ": expected a name");
      // Equal truth values mean the branch is taken: a defined name with #ifdef gives true ==
      // true, an undefined one with #ifndef gives false == false.
      return defines_.Has(ident) == (word == "ifdef");
    }
    // $(NAME) first; one that is not defined reads as nothing, as a name that is not defined
    // reads as 0.
    if (!f.mayExpand || line.text.find("$(") == std::string_view::npos) {
      return HashCondition(line, from, defines_);
    }
    SourceLine expanded = line;
    Expanded(raw, true, f.lineStorage, expanded, Defines::Undefined::Empty);
    // Stored before the condition is evaluated, so that an error in it is shown by Record with the
    // expanded text its column counts in.
    f.current = expanded;
    // `from` is an offset into the text as written, so the place behind the keyword is found anew
    // in the expanded text.
    Cursor again(expanded.text);
    again.Advance();
    again.SkipBlanks();
    again.Advance(word.size());
    return HashCondition(expanded, again.Pos(), defines_);
  };
  if (isIf) {
    bool condition = false;
    try {
      condition = f.conditionals.Active() && evaluate();
    } catch (const Failure&) {
      f.conditionals.If(Kind::HashIf, false, number);  // as IF: its #endif is no second error
      throw;
    }
    f.conditionals.If(Kind::HashIf, condition, number);
  } else {
    f.conditionals.Elif(number, evaluate);
  }
  return true;
}

// Reached only in a branch that is taken. `rest` stays a pointer into the line so that the
// directives can turn any place in it into a column with SourceLine::At.
void Preprocessor::Directive(Frame& f, const SourceLine& line, SourceHandler& handler) {
  Cursor c(line.text);
  c.Advance();  // '#'
  const std::string_view word = c.PeekIdent();
  c.Advance(word.size());
  const char* rest = line.text.data() + c.Pos();
  if (EqualsNoCase(word, "include")) {
    Include(f, line, rest, handler);
  } else if (EqualsNoCase(word, "define")) {
    Define(line, rest);
  } else if (word == "undef") {
    Cursor name(std::string_view(rest, static_cast<std::size_t>(line.text.data() + line.text.size() - rest)));
    name.SkipBlanks();
    const std::string_view ident = name.PeekIdent();
    if (ident.empty()) Fail(line.At(rest), "#undef: expected a name");
    defines_.Remove(ident);
  } else if (word == "error" || word == "message") {
    std::string text(TrimBlanks(
        std::string_view(rest, static_cast<std::size_t>(line.text.data() + line.text.size() - rest))));
    if (text.find("$(") != std::string::npos) {
      std::string expanded;
      // A name that is not defined stays as written, so the message still appears when one of its
      // names is missing.
      defines_.Expand(text, Location(line.where.file, line.where.line), expanded,
                      Defines::Undefined::Keep);
      text = std::move(expanded);
    }
    // Fail throws, and Lines records the error and reads the next line: #error does not end the
    // parse by itself, though it counts towards the cap.
    if (word == "error") Fail(line.where, "#error " + text);
    Note(line.where, "#message " + text);
  } else if (!handler.UnknownDirective(line)) {
    // Reached when the handler has declined the line too. The suggestion is left out when Closest
    // finds none.
    const std::string closest =
        sim::Closest(std::string(word), {"define", "undef", "include", "if", "ifdef", "ifndef",
                                         "elif", "else", "endif", "error", "message"});
    Fail(line.where,
         "unknown directive \"#" + std::string(word) +
             "\": expected #define, #undef, #include, #if, #elif, #else, #endif, #error or "
             "#message",
         closest.empty() ? std::string() : "did you mean #" + closest + "?");
  }
}

void Preprocessor::Define(const SourceLine& line, const char* at) {
  Cursor c(
      std::string_view(at, static_cast<std::size_t>(line.text.data() + line.text.size() - at)));
  const auto here = [&] { return line.At(at + c.Pos()); };
  if (!c.AtEnd() && !IsBlank(c.Peek())) Fail(here(), "#define: expected a name");
  c.SkipBlanks();
  const std::string_view name = c.PeekIdent();
  if (name.empty() || !IsIdentStart(name[0])) Fail(here(), "#define: expected a name");
  // Taken before the cursor moves on, because here() gives the cursor's current place.
  const Location nameAt = here();
  c.Advance(name.size());
  // This also refuses a macro with parameters: in "#define A(x)" the '(' follows the name
  // directly.
  if (!c.AtEnd() && !IsBlank(c.Peek())) {
    Fail(here(), "#define: expected blank space after " + std::string(name));
  }
  std::string_view text = c.Rest();
  // "#define A 1 ; note" sets A to "1", and "#define A" alone sets it to an empty text, which
  // still counts as defined.
  text = TrimBlanks(text.substr(0, CommentStart(text)));
  const Defines::Previous previous = defines_.Set(name, text, nameAt);
  using From = Defines::Previous::From;
  // The new text holds in either case; only the warnings differ. Overriding -D is reported even
  // when both texts are equal, while a repeated #define is reported only when its text changes.
  if (previous.from == From::CommandLine) {
    Warn(nameAt, sim::warning::kDefineOverride,
         "#define " + std::string(name) + " overrides -D " + std::string(name) +
             (previous.text.empty() ? "" : "=" + previous.text));
  } else if (previous.from == From::Define && previous.text != text) {
    Warn(nameAt, sim::warning::kDefineTwice,
         std::string(name) + " defined again with a different text (\"" + std::string(text) +
             "\", was \"" + previous.text + "\" at " + previous.where.file.str() + ":" +
             std::to_string(previous.where.line) + ")");
    // Attaches to the warning that Warn has just appended, so nothing may be reported between the
    // two.
    diagnostics_.warnings.back().notes.push_back(
        Error(previous.where, "the previous definition of " + std::string(name), Severity::Note));
  }
}

// Finds, checks and runs one included file. A badly written line, a cycle or a passed limit is an
// error; a file that cannot be found or a name that is not defined gives a warning, and the line
// is skipped.
void Preprocessor::Include(Frame& f, const SourceLine& line, const char* at,
                           SourceHandler& handler) {
  const Limits& limits = options_.limits;
  const std::string_view arg(at,
                             static_cast<std::size_t>(line.text.data() + line.text.size() - at));
  SourceLine expanded = f.current;
  expanded.text = SkipLeadingBlanks(arg);
  expanded.where.column =
      line.where.column + static_cast<int>(expanded.text.data() - line.text.data());
  // The name as written, for the warning that names it.
  const std::string_view writtenArg = expanded.text;
  const Location writtenAt = expanded.where;
  std::string undefined;
  if (f.mayExpand) {
    // Only the argument is expanded, so the column where it starts is passed along for errors.
    // Names that are not defined are kept, and the first of them is reported back, which lets the
    // line be skipped with a warning instead of failing.
    Expanded(arg, false, f.lineStorage, expanded, Defines::Undefined::Keep, &undefined,
             line.where.column + static_cast<int>(arg.data() - line.text.data()));
  }
  // `line` is a reference to f.current when called from Line, so this changes it too. Distances
  // measured against line.text have to be taken above this point.
  if (expanded.expanded) f.current = expanded;
  Cursor c(expanded.text);
  if (!c.Eat('"')) Fail(expanded.where, "#include: expected \"file\"");
  const std::string_view rest = c.Rest();
  const std::size_t quote = rest.find('"');
  if (quote == std::string_view::npos) {
    Fail(expanded.At(expanded.text.data() + expanded.text.size()),
         "#include: expected '\"' at end of file name");
  }
  const std::string target(rest.substr(0, quote));
  c.Advance(quote + 1);
  if (!c.AtLineEnd()) {
    Fail(expanded.At(expanded.text.data() + c.Pos()),
         "#include: expected end of line after \"" + target + "\"");
  }
  if (target.empty()) Fail(expanded.where, "#include: expected a file name between the quotes");
  // Counted over the whole parse and before the file is looked for, so skipped includes count as
  // well. With a limit of 100 the 101st line fails, and so does each one after it.
  if (++includes_ > limits.includes) {
    Fail(line.where,
         "more than " + std::to_string(limits.includes) + " #include lines in one parse");
  }
  std::string written(writtenArg.substr(0, writtenArg.find('"', 1) + 1));
  // The written name has no quotes to cut at when a define supplies them: find gives npos, adding
  // 1 wraps to 0, and `written` is empty. The expanded name is then shown instead.
  if (written.size() < 2 || written.back() != '"') written = '"' + target + '"';
  const std::string both =
      expanded.expanded ? written + " (\"" + target + "\")" : written;
  if (!undefined.empty()) {
 Warn(writtenAt, sim::warning::kMissingInclude,
         "#include " + written + " skipped: $(" + undefined + ") is not defined");
    return;
  }

  // Image files are written on desktop systems: "..\common\x.reg" is a relative path here too.
  std::string portable = target;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  const fs::path relative(portable);
  // Beside the including file, then on each -I directory in order; each component of the path
  // in any case, as the platform's file system finds it.
  fs::path path;
  std::string shown;
  bool found = false;
  SharedBytes bytes;
  ReadStatus status = ReadStatus::CannotOpen;
  // The including file's directory is entry 0, which the choice of the shown name below relies on.
  // An absolute path needs no other base, as it would lead to the same file from each.
  std::vector<fs::path> bases{f.dir};
  if (!relative.is_absolute()) {
    bases.insert(bases.end(), options_.includeDirs.begin(), options_.includeDirs.end());
  }
  for (std::size_t i = 0; i < bases.size() && !found; ++i) {
    fs::path onDisk = relative;
    if (!options_.readFile) {
      const std::optional<fs::path> match = FindIgnoringCase(bases[i], relative);
      if (!match) continue;
      onDisk = *match;
    }
    const fs::path candidate = onDisk.is_absolute() ? onDisk : bases[i] / onDisk;
    status = Read(options_, candidate, bytes);
    // A file that cannot be opened lets the search go on to the next directory. One that is too
    // large ends it and is reported below, so that a file of the same name further on does not
    // silently take its place.
    if (status == ReadStatus::CannotOpen) continue;
    found = true;
    path = candidate;
    // A file beside the including one is shown relative to that file's own shown name, in the form
    // the user gave: "../common/x.reg" included from "img/a.reg" shows as "common/x.reg".
    shown = (onDisk.is_absolute() ? onDisk
             : i == 0         ? fs::path(f.name).parent_path() / onDisk
                              : candidate)
                .lexically_normal()
                .string();
  }
  if (!found) {
    const fs::path beside = relative.is_absolute() ? relative : f.dir / relative;
    Warn(writtenAt, sim::warning::kMissingInclude,
         "#include " + both + " skipped: cannot open the file" + Because(options_, beside) +
             (options_.includeDirs.empty() || relative.is_absolute()
                  ? ""
                  : " (nor on any -I directory)"));
    return;
  }
  if (status == ReadStatus::TooLarge) {
    Fail(expanded.where, "include \"" + target + "\" is larger than " +
                             std::to_string(limits.fileBytes) + " bytes");
  }
  const std::string id = IdOf(options_, path);
  // Only files still open are compared, so including one file twice in a row is allowed. The check
  // comes before the file is put on the stack, where it would match itself.
  for (const Frame* open : frames_) {
    if (open->id != id) continue;
    std::string chain;
    for (const Frame* g : frames_) chain += g->name + " -> ";
    Fail(line.where, "include cycle: " + chain + shown);
  }
  // The outermost file counts as one level: a limit of 1 allows no #include, and with 2 an
  // included file cannot include another.
  if (frames_.size() >= static_cast<std::size_t>(std::max(limits.includeDepth, 1))) {
    Fail(line.where, "#include nests files deeper than " + std::to_string(limits.includeDepth));
  }
  diagnostics_.sources.push_back(SourceFile{shown, bytes, EncodingOf(options_, shown)});
  diagnostics_.files.emplace_back(shown, path.string());
  Location site = line.where;
  site.column = 0;
  const IncludeChain saved = includeSite_;
  // Run takes the chain for the new Frame from this member. It is put back on both ways out,
  // because a Stop passes through here too and later lines of this file must not appear as
  // included from here.
  includeSite_ = IncludeChain::Make(Inclusion{site});
  try {
    Run(*bytes, shown, path.parent_path(), id, handler);
  } catch (...) {
    includeSite_ = saved;
    throw;
  }
  includeSite_ = saved;
}

// Lets the handler read on while it is inside Content. The line comes from the file on top, so a
// value does not continue past the end of its file, and it is not checked for IF or directives.
// The result is overwritten by the next call.
const SourceLine* Preprocessor::NextPhysical() {
  if (frames_.empty()) return nullptr;
  Frame& f = *frames_.back();
  std::string_view raw;
  if (!f.lines.Next(raw)) return nullptr;
  Physical(f, raw, f.continuation);
  if (f.mayExpand) Expanded(raw, false, f.continuationStorage, f.continuation);
  return &f.continuation;
}

const std::string* Preprocessor::LocString(std::string_view token) {
  Carry();
  if (inPiece_) return nullptr;  // the piece is read again with the file's strings
  if (!stringsRead_) {
    // Set before the search, so the files are read once per parse, at the first token that asks.
    // LOCALE and the platform root count as defined at that moment; a later #define changes
    // nothing.
    stringsRead_ = true;
    const std::string* locale = defines_.Find("LOCALE");
    locale_ = locale == nullptr || locale->empty() ? "0409" : *locale;
    std::vector<fs::path> dirs;
    if (!options_.readFile) {
      const fs::path intl = fs::path("INTLTRNS") / locale_;
      if (const auto beside = FindIgnoringCase(firstDir_, intl)) dirs.push_back(firstDir_ / *beside);
      if (const std::string* root = defines_.Find("_TARGETPLATROOT")) {
        std::string portable = *root;
        std::replace(portable.begin(), portable.end(), '\\', '/');
        const fs::path platform(portable);
        if (const auto found = FindIgnoringCase(platform, "FILES" / intl)) {
          dirs.push_back(platform / *found);
        }
      }
    }
    dirs.insert(dirs.end(), options_.stringDirs.begin(), options_.stringDirs.end());
    std::vector<std::string> seen;
    for (const fs::path& dir : dirs) {
      for (const fs::path& file : StringFilesIn(dir)) {
        // One file can be reached through several of these directories, for instance beside the
        // platform and again through stringDirs. Its id keeps it from being read and counted
        // twice.
        const std::string id = IdOf(options_, file);
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        SharedBytes bytes;
        if (Read(options_, file, bytes) != ReadStatus::Ok) continue;
        try {
          const DecodedText text =
              DecodeText(*bytes, file.string(), EncodingOf(options_, file.string()));
          ReadStringFile(text.Text(), strings_);
          // Counted only once the file was decoded and read, since LocSource tells the user how
          // many files were searched.
          ++stringFiles_;
        } catch (const Failure&) {
          // A string file that does not decode gives no strings; its tokens are warned about.
        }
      }
    }
  }
  const auto found = strings_.find(std::string(token));
  return found == strings_.end() ? nullptr : &found->second;
}

// Describes the search that LocString made: the locale and the count are set there, so it has to
// be called first.
std::string Preprocessor::LocSource() const {
  return stringFiles_ == 0 ? "no string file of locale " + locale_ +
                                 " found beside the platform (give --strings DIR)"
                           : "not in the " + std::to_string(stringFiles_) +
                                 " string file" + (stringFiles_ == 1 ? "" : "s") +
                                 " of locale " + locale_;
}

// Marks form a stack that belongs to the open file. The number returned is the place in it, to be
// given back to RestorePhysical; a mark that is not restored stays until the file ends.
std::size_t Preprocessor::MarkPhysical() const {
  if (frames_.empty()) return 0;
  const Frame& f = *frames_.back();
  f.marks.push_back(f.lines.Save());
  return f.marks.size() - 1;
}

void Preprocessor::RestorePhysical(std::size_t mark) {
  if (frames_.empty()) return;
  Frame& f = *frames_.back();
  if (mark >= f.marks.size()) return;
  f.lines.Restore(f.marks[mark]);
  // Going back drops this mark and those set after it: with marks 0, 1 and 2, restoring 1 leaves
  // only 0. A number that has already been dropped is ignored above.
  f.marks.resize(mark);
}

// Must follow the Next that gave `raw`, because the number is asked of the reader and not passed
// in. Clearing `expanded` keeps Record from taking this text for a view into an expansion's
// storage.
void Preprocessor::Physical(Frame& f, std::string_view raw, SourceLine& out) {
  out.raw = raw;
  out.text = SkipLeadingBlanks(raw);
  out.where.line = f.lines.Number();
  out.where.column = static_cast<int>(out.text.data() - raw.data()) + 1;
  out.expanded = false;
}

void Preprocessor::Expanded(std::string_view raw, bool keepComment, std::string& storage,
                            SourceLine& out, Defines::Undefined undefined,
                            std::string* firstUndefined, int column) {
  // Leaves `out` as it is, with `expanded` still false, which callers test to learn whether the
  // text moved into `storage`.
  if (raw.find("$(") == std::string_view::npos) return;
  Carry();  // the expansions' caps count over the whole parse
  const std::string_view part = keepComment ? raw : raw.substr(0, CommentStart(raw));
  Location where = out.where;
  where.column = column;
  defines_.Expand(part, where, storage, undefined, firstUndefined);
  where.column = 0;
  // Checked on the joined result, as the texts put in come from outside this line. On failure
  // `out` still shows the line as written.
  if (!utf8::is_valid(storage.begin(), storage.end()) || storage.find('\0') != std::string::npos) {
    Fail(where, "$(NAME) expansion gives invalid text (bad UTF-8 or a NUL character)");
  }
  // A line's own references are all replaced or refused by now, so a '$(' left is one that the
  // expansion put together (a '$' before a define's "(NAME)"). It is not expanded again, and
  // no registry file can write it back.
  if (undefined == Defines::Undefined::Fail && storage.find("$(") != std::string::npos) {
    Fail(where, "$(NAME) expansion gives a new '$(', which is not expanded again: expected "
                "text without '$('");
  }
  // Columns now count in the expanded text, which diagnostics then show.
  out.text = SkipLeadingBlanks(storage);
  out.where.column = static_cast<int>(out.text.data() - storage.data()) + 1;
  out.expanded = true;
}

}  // namespace regfile
