// The registry-file importer of vexamf-sim.
//
// Reads the .reg text that platform images are built from (and that desktop tools write) and
// turns it into an ordered list of registry operations, which Apply() then hands to a Sink
// (the emulated OS's registry in the simulator).
//
//   ParseFile / ParseText   text -> Result (ops in file order, #include expanded in place)
//   Apply                   ops -> Sink
//
// Contract: a Result whose `error` is set has no ops, and nothing from it may run. Callers parse
// every file first and only Apply when all of them parsed cleanly.
//
// The dialect (the tests in tests/regfile show each form):
//   - optional first line "REGEDIT4" or "Windows Registry Editor Version 5.00"; UTF-8 with or
//     without byte-order mark, UTF-16LE with byte-order mark, or (no byte-order mark, not valid
//     UTF-8) Windows-1252, with a note; Options::encoding forces one. CRLF, LF or a bare CR.
//     A file with no header, or with "REGEDIT4", is ANSI: its hex(2) and hex(7) bytes are
//     widened to UTF-16 (Windows-1252) as desktop tools store them, with the terminating NUL
//     they add where the bytes lack it; a 5.00 file's stay as written.
//   - [HKEY_LOCAL_MACHINE\path] or [HKLM\path] (root in any case) opens and creates a key,
//     [-...] deletes a key tree. The header ends at the first ']' followed only by blanks or a
//     ';' comment, so key names may hold ']' and ';'. One trailing '\' is dropped; an empty name
//     ('\' twice) is an error. [HKLM] alone is the root itself (key ""). Sections under
//     HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS (HKCU, HKCR, HKU) are checked and then
//     skipped (Result::foreignKeys): the driver reads only the local machine. Other roots: error.
//   - values: "name"="text" (escapes \\ and \" only), @= for the unnamed value, dword: with 1
//     to 8 hex digits, hex: and hex(N): (N any 32-bit hex number) with comma lists of two-digit
//     bytes, multi_sz:"a","b" (each string NUL-terminated, then one more NUL; `multi_sz:` with no
//     strings stores that one NUL: two zero bytes), "name"=- to delete. Blanks may surround '='
//     and follow "dword:". hex and multi_sz lists may end in a comma and continue after a comma
//     (or right after the ':') with '\' at the end of the line, a ';' comment allowed behind it;
//     the list goes on with the next line that is neither blank nor a comment, and ends with
//     what came before when the file ends there. Continuation lines are read as they stand
//     (after $(NAME) expansion): no IF or # directive is seen inside a value.
//   - ';' comments on their own line and behind keys and values (outside quotes); in a file
//     with a desktop header, a '#' line that is no directive is a comment too (with a warning).
//   - the image builder's lines (preprocessor.h, shared with the image's other files).
//   - a LOC_ token standing for a string, bare ("Name"=LOC_X, in a multi_sz: list) or quoted,
//     takes the text of the locale's string files (Preprocessor::LocString); one with no string
//     keeps its own text, with the warning unresolved-loc. Elsewhere it is an error naming it.
//   - platform trees' habits: a multi_sz: list that goes on after a trailing comma on the next
//     line of strings (no '\'), hex bytes of one digit, a Ctrl-Z at the end of the file; a ruled
//     heading ("---- BASE ----") or a value whose name lacks its quotes is passed over with the
//     warning unparsed-line.
//   - an undefined $(NAME) is an error at its column (in an #include: the warning
//     missing-include).
// Every bad line is reported ("file:line:col: what was expected") and the parse goes on with
// the next one, up to Limits::errors; the ops of a file with any error are dropped.
#ifndef VEXAMF_SIM_INPUT_REGFILE_REGFILE_H
#define VEXAMF_SIM_INPUT_REGFILE_REGFILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vocabulary.h"
#include "sim/input/regfile/file_bytes.h"
#include "sim/input/regfile/shared_ref.h"
#include "sim/input/regfile/shared_text.h"
#include "sim/input/regfile/value_data.h"

namespace regfile {

// The #include line that brought a file in, and the one that brought in the file holding
// that line, and so on: shared by everything read from one included file.
struct Inclusion;
using IncludeChain = SharedRef<const Inclusion>;  // null: a file given directly

// Where something is: the file as it was given (an included file: its path relative to the
// including file's name), the 1-based line and column (in bytes; 0 when not known) and the
// chain of #include lines that led there. Line 0 means the file as a whole.
struct Location {
  Location() = default;
  Location(SharedText f, int l, int c = 0, IncludeChain from = nullptr)
      : file(std::move(f)), line(l), column(c), includedFrom(std::move(from)) {}

  SharedText file;  // held once for all the places in one file
  int line = 0;
  int column = 0;
  IncludeChain includedFrom;
};

struct Inclusion {
  Location site;  // the #include line
};

enum class Severity { Error, Warning, Note };

// One diagnostic, in the form compilers print it (see diagnostic_text.h).
struct Error {
  Error() = default;
  Error(Location w, std::string m, Severity s = Severity::Error, std::string n = {})
      : where(std::move(w)), message(std::move(m)), severity(s), name(std::move(n)) {}

  Location where;
  std::string message;  // what was expected, or what went wrong
  Severity severity = Severity::Error;
  std::string name;    // a warning's name, switched off by -Wno-NAME ("" for errors and notes)
  std::string source;  // the text `where.column` counts in, when it is not the line as written
                       // (after $(NAME) expansion); "" to show the file's own line
  std::string hint;    // a fix-it hint, when the fix is plain
  std::vector<Error> notes;  // notes that belong to it ("the first one is here"), shown after it
  // "file:line: message" ("file: message" when line is 0).
  std::string Text() const;
};

enum class OpKind : std::uint8_t { CreateKey, DeleteKey, SetValue, DeleteValue };


// Registry type codes the importer produces by name; hex(N) gives any other N.
enum : std::uint32_t {
  kTypeString = kRegTypeString,
  kTypeExpandString = kRegTypeExpandString,
  kTypeBinary = kRegTypeBinary,
  kTypeNumber = kRegTypeNumber,
  kTypeMultiString = kRegTypeMultiString,
};

// A large file makes one for each of its keys and values: the texts they repeat are shared.
struct Op {
  OpKind kind = OpKind::CreateKey;
  std::uint32_t type = 0;          // SetValue only
  SharedText key;                  // UTF-8, relative to HKEY_LOCAL_MACHINE, '\'-separated, no
                                   // leading or trailing '\'; "" is the root itself
  SharedText name;                 // UTF-8 value name; "" is the unnamed (default) value
  ValueData data;                  // SetValue only: the bytes exactly as the registry holds them
  Location where;                  // the key header or the first line of the value
};

// A key header under HKEY_CURRENT_USER, HKEY_CLASSES_ROOT or HKEY_USERS: the platform has these
// roots, the driver reads none of them; skipped with its values.
struct ForeignKey {
  std::string root;  // as written
  std::string path;  // below the root, '\'-separated
  bool remove = false;
  Location where;
};

// Caps that keep any input, however hostile, bounded in time and memory. Going past one is an
// error naming the cap.
struct Limits {
  int includeDepth = 32;                              // files open at once, the first one included
  int includes = 1024;                                // #include lines followed in one parse
  std::size_t lineBytes = std::size_t{1} << 20;       // one line after $(NAME) expansion
  std::size_t expandedBytes = std::size_t{64} << 20;  // all expanded lines of one parse
  std::size_t expansionDepth = 64;                // $(A) naming $(B) naming ... at most this deep
  std::size_t expansions = std::size_t{1} << 20;  // $(NAME)s replaced in one parse, nested ones
                                                  // included (defines may expand to nothing)
  std::uintmax_t fileBytes = std::uintmax_t{256} << 20;  // one file's size
  int errors = 20;                                       // errors collected before the parse stops
};

// How a file's bytes are read. Auto: a byte-order mark decides (UTF-8 or UTF-16LE); without
// one, valid UTF-8 is UTF-8 and anything else Windows-1252, with a note naming the file.
enum class Encoding { Auto, Utf8, Windows1252, Utf16Le };

// Reads a whole file into `bytes`; false when it cannot. The default reads regular files from
// disk (a directory or device cannot be opened).
using FileReader = std::function<bool(const std::filesystem::path& path, std::string& bytes)>;

// Told of a parse's ops as they are made, so that they can be applied while the rest of the file
// is read (on another thread). Each call comes from the parsing thread.
class OpsFollower {
 public:
  virtual ~OpsFollower() = default;
  // ops[0, count) are made and stay as they are until Done; ops may hold more, being made.
  virtual void Made(const std::vector<Op>& ops, std::size_t count) = 0;
  // ops is about to move to a larger block: no one may read it until Moved.
  virtual void Moving() = 0;
  virtual void Moved(const std::vector<Op>& ops) = 0;
  // The parse is over and ops[0, count) are all it made; returns once no one reads them any more
  // (after they are all applied, or, when `abandon`, as soon as the one in hand is).
  virtual void Done(const std::vector<Op>& ops, std::size_t count, bool abandon) = 0;
};

struct Options {
  // Names defined for IF blocks (-D NAME). "NAME=text" also gives $(NAME) that text; a plain
  // NAME expands to "".
  std::set<std::string> defines;
  // Names removed (-U NAME): from the defines and from the environment.
  std::vector<std::string> undefines;
  // The build's environment (NAME, text), looked up after the defines, names without regard
  // to letter case; an empty text is not set.
  std::vector<std::pair<std::string, std::string>> environment;
  // Where an #include that is not beside the including file is looked for next (-I DIR), in
  // order.
  std::vector<std::filesystem::path> includeDirs;
  // More folders of the locale's string files (--strings DIR), read after the platform's own.
  std::vector<std::filesystem::path> stringDirs;
  Limits limits;
  FileReader readFile;  // empty: read from disk
  Encoding encoding = Encoding::Auto;
  // Files read otherwise (--encoding FILE=ENC), by their name as given or included, or by the
  // name of the file alone.
  std::map<std::string, Encoding> fileEncodings;
  // Told of the ops as they are made; null: no one is.
  OpsFollower* follower = nullptr;
  // A file given directly of at least `minBytes` is read in up to `pieces` pieces at once, split
  // at key headers, each but the first on a thread of its own, to the result reading it whole
  // gives. A file with a line that changes how later lines read (a directive, a conditional, a
  // $(NAME), a LOC_ token), or with an error, is read whole, the first piece's reading going on.
  struct Split {
    std::size_t minBytes = std::size_t{4} << 20;
    int pieces = 4;
  } split;
};

// How `file` (as Location::file names it) is read under `options`.
Encoding EncodingOf(const Options& options, const std::string& file);

// The bytes of a file a parse read, as it read them: the diagnostics that cite the file show its
// lines from these, not from the file read again (once more work, and it may have changed).
struct SourceFile {
  std::string file;  // as Location::file names it
  SharedBytes bytes;
  std::optional<Encoding> encoding;  // how the parse read them; none: as the reader of the lines
  // When the parse read them as UTF-8 as they stand: where the text starts (after a byte-order
  // mark). The lines are then taken from there without checking the bytes again.
  std::optional<std::size_t> utf8From = std::nullopt;
};

struct Result {
  std::vector<Op> ops;          // empty whenever there is an error
  std::vector<Error> warnings;  // warnings and notes, in the order they arose
  std::vector<Error> errors;    // every error, in the order found, up to Limits::errors; after
                                // a bad line the parse goes on with the next one
  std::vector<SourceFile> sources;  // every file read, the first one and each included one
  std::vector<ForeignKey> foreignKeys;  // skipped, in file order
  std::vector<Op> keptOps;  // with errors: the ops of the files that had none (never applied)
  std::vector<std::pair<std::string, std::string>> files;  // each file read: as named, its path
  int readInPieces = 1;  // how many pieces the file was read in at once (Options::Split)
};

// Reads and parses `file`; #include paths are relative to the including file's directory.
// A file that cannot be read is an error at line 0 of `file`.
Result ParseFile(const std::filesystem::path& file, const Options& options);

// Parses `bytes` as the contents of a file named `fileName` (used in messages) whose
// #include paths are relative to `baseDir`. For include cycles the text counts as the file
// `baseDir / filename(fileName)`.
Result ParseText(std::string_view bytes, const std::string& fileName,
                 const std::filesystem::path& baseDir, const Options& options);

// Where Apply() sends the operations. Implementations own the registry they change.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void CreateKey(std::string_view key) = 0;  // creates all missing ancestors too
  virtual void DeleteKey(std::string_view key) = 0;  // recursive; a missing key is no error
  // `key` was created by a preceding CreateKey.
  virtual void SetValue(std::string_view key, std::string_view name, std::uint32_t type,
                        const ValueData& data) = 0;
  virtual void DeleteValue(std::string_view key, std::string_view name) = 0;
  // `count` SetValue calls on `key` follow: room may be made for them. `key` exists.
  virtual void ExpectValues(std::string_view key, std::size_t count) {
    static_cast<void>(key);
    static_cast<void>(count);
  }
};

// Hands each op to `sink`, in order.
void Apply(const std::vector<Op>& ops, Sink& sink);
// The same for ops [begin, end), looking at none beyond them.
void Apply(const Op* begin, const Op* end, Sink& sink);

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_REGFILE_H
