// One file's lines. Map:
//   Run          header line, then every line, then the IF balance
//   Line         IF/ELSE/ENDIF first (they count even in branches not taken), then the rest
//   Directive    #define and #include
//   Content      $(NAME) expansion, then a key header or a value line
//   NextLine     the physical lines a value's '\' continuations take
#include "sim/regfile/file_parser.h"

#include <utf8.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "sim/regfile/decode.h"
#include "sim/regfile/failure.h"
#include "sim/regfile/key_line.h"
#include "sim/regfile/scan.h"

namespace regfile {
namespace fs = std::filesystem;
namespace {

// Either header is optional and is recognised only on a file's first line, with exact case and
// surrounding blanks ignored. The choice sets `ansi_`, which is passed on to the value parser.
constexpr std::string_view kAnsiHeader = "REGEDIT4";
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";

std::string_view SkipLeadingBlanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

FileParser::FileParser(Session& session, std::string_view text, std::string name, fs::path dir,
                       std::string id)
    : s_(session),
      lines_(text),
      mayExpand_(text.find("$(") != std::string_view::npos),
      name_(std::move(name)),
      dir_(std::move(dir)),
      id_(std::move(id)),
      conditionals_(name_) {}

void FileParser::Run() {
  // The chain holds the files now being read, outermost first. Include checks it for cycles and
  // depth, so this file must be on it before its first line is handled and off it once its lines
  // are done.
  s_.chainNames.push_back(name_);
  s_.chainIds.push_back(id_);
  std::string_view raw;
  if (lines_.Next(raw)) {
    const std::string_view first = TrimBlanks(raw);
    if (first == kAnsiHeader) {
      ansi_ = true;
    } else if (first == kUnicodeHeader) {
      ansi_ = false;
    } else {
      // Without a header the first line is ordinary content and must not be lost.
      Line(raw);
    }
    while (lines_.Next(raw)) Line(raw);
  }
  conditionals_.Finish();
  s_.chainNames.pop_back();
  s_.chainIds.pop_back();
}

void FileParser::Fail(std::string message) const {
  regfile::Fail(name_, lines_.Number(), std::move(message));
}

void FileParser::Line(std::string_view raw) {
  const std::string_view t = SkipLeadingBlanks(raw);
  if (t.empty()) return;
  if (IsIdentStart(t[0])) {
    const std::string_view word = Cursor(t).PeekIdent();
    if (Conditional(word, t.substr(word.size()))) return;
  }
  // Lines in a branch not taken are dropped unparsed, so a mistake in them raises no error.
  if (!conditionals_.Active() || t[0] == ';') return;
  if (t[0] == '#') {
    Directive(t);
  } else {
    Content(t);
  }
}

bool FileParser::Conditional(std::string_view word, std::string_view rest) {
  const int line = lines_.Number();
  Cursor c(rest);
  if (EqualsNoCase(word, "IF")) {
    if (!conditionals_.Active()) {
      // The name is not looked at here, but the IF is still recorded so that its ENDIF closes this
      // block and not the enclosing one.
      conditionals_.If(false, line);
      return true;
    }
    if (!c.AtEnd() && !IsBlank(c.Peek())) Fail("IF: expected a name");
    c.SkipBlanks();
    const std::string_view name = c.PeekIdent();
    if (name.empty()) Fail("IF: expected a name");
    c.Advance(name.size());
    c.SkipBlanks();
    const bool negated = c.Eat('!');
    if (!c.AtLineEnd()) Fail("IF: expected '!' or end of line after " + std::string(name));
    // With FOO defined, "IF FOO" gives true != false, so the branch is taken, and "IF FOO !" gives
    // true != true, so it is not. With FOO undefined both results swap.
    conditionals_.If(s_.defines.Has(name) != negated, line);
    return true;
  }
  const bool isElse = EqualsNoCase(word, "ELSE");
  if (!isElse && !EqualsNoCase(word, "ENDIF")) return false;
  if (!c.AtLineEnd()) Fail("expected end of line after " + std::string(isElse ? "ELSE" : "ENDIF"));
  if (isElse) {
    conditionals_.Else(line);
  } else {
    conditionals_.EndIf(line);
  }
  return true;
}

void FileParser::Directive(std::string_view raw) {
  Cursor c(raw);
  c.Advance();  // '#'
  const std::string_view word = c.PeekIdent();
  c.Advance(word.size());
  if (EqualsNoCase(word, "include")) {
    Include(c.Rest());
    return;
  }
  if (!EqualsNoCase(word, "define")) {
    Fail("unknown directive \"#" + std::string(word) + "\": expected #define or #include");
  }
  if (!c.AtEnd() && !IsBlank(c.Peek())) Fail("#define: expected a name");
  c.SkipBlanks();
  const std::string_view name = c.PeekIdent();
  if (name.empty() || !IsIdentStart(name[0])) Fail("#define: expected a name");
  c.Advance(name.size());
  if (!c.AtEnd() && !IsBlank(c.Peek())) {
    Fail("#define: expected blank space after " + std::string(name));
  }
  // The text is stored unexpanded and may be empty. For "#define A  x ; note" it is "x".
  std::string_view text = c.Rest();
  text = TrimBlanks(text.substr(0, CommentStart(text)));
  s_.defines.Set(name, text);
}

void FileParser::Include(std::string_view arg) {
  const Limits& limits = s_.options.limits;
  Cursor c(Expanded(arg, false, lineStorage_));
  c.SkipBlanks();
  if (!c.Eat('"')) Fail("#include: expected \"file\"");
  const std::string_view rest = c.Rest();
  const std::size_t quote = rest.find('"');
  if (quote == std::string_view::npos) Fail("#include: expected '\"' at end of file name");
  const std::string target(rest.substr(0, quote));
  c.Advance(quote + 1);
  if (!c.AtLineEnd()) Fail("#include: expected end of line after \"" + target + "\"");
  if (target.empty()) Fail("#include: expected a file name between the quotes");
  // The count lives in the session, so it covers the whole parse, and including one file twice
  // counts twice. With a limit of 2, the third #include fails.
  if (++s_.includes > limits.includes) {
    Fail("more than " + std::to_string(limits.includes) + " #include lines in one parse");
  }

  // Image files are written on desktop systems: "..\common\x.reg" is a relative path here too.
  std::string portable = target;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  const fs::path relative(portable);
  // Two paths are kept: `path` opens the file, relative to this file's folder, while `shown` names
  // it in messages. From "plat/a.reg", "..\common\x.reg" is shown as "common/x.reg".
  const fs::path path = dir_ / relative;
  const std::string shown =
      (relative.is_absolute() ? relative : fs::path(name_).parent_path() / relative)
          .lexically_normal()
          .string();
  const std::string id = s_.IdOf(path);
  // Only files still open count as a cycle, so the same file may be included again once its
  // earlier reading has finished.
  if (std::find(s_.chainIds.begin(), s_.chainIds.end(), id) != s_.chainIds.end()) {
    std::string chain;
    for (const std::string& n : s_.chainNames) chain += n + " -> ";
    Fail("include cycle: " + chain + shown);
  }
  // The chain includes the top file, so a depth limit of 3 lets the top file include a second and
  // that one a third, whose own #include fails. A limit below 1 acts as 1, which allows no
  // #include.
  if (s_.chainNames.size() >= static_cast<std::size_t>(std::max(limits.includeDepth, 1))) {
    Fail("#include nests files deeper than " + std::to_string(limits.includeDepth));
  }

  std::string bytes;
  // Fail throws, so the failing cases cannot run on into the next one.
  switch (s_.Read(path, bytes)) {
    case Session::ReadStatus::Ok:
      break;
    case Session::ReadStatus::CannotOpen:
      Fail("cannot open include \"" + target + "\"");
    case Session::ReadStatus::TooLarge:
      Fail("include \"" + target + "\" is larger than " + std::to_string(limits.fileBytes) +
           " bytes");
  }
  const DecodedText decoded = DecodeText(bytes, shown);
  // The nested parser has its own IF balance and header kind but shares the session. Its defines
  // and its current key therefore stay in force after it returns, and values at its start go to
  // the key open here.
  FileParser(s_, decoded.Text(), shown, path.parent_path(), id).Run();
}

void FileParser::Content(std::string_view raw) {
  // Decided on the raw line: a '[' that appears only through expansion does not keep the tail
  // after a ';'.
  const bool key = raw[0] == '[';
  // A key name may contain ';', so a key line keeps its tail.
  const std::string_view line = SkipLeadingBlanks(Expanded(raw, key, lineStorage_));
  // Expansion can leave nothing, as when the line is a single $(NAME) with empty text. Expanded
  // text is not sent back to Line, so it cannot supply an IF or a '#' directive.
  if (line.empty()) return;
  switch (line[0]) {
    case '[':
      Key(line);
      return;
    case '"':
    case '@':
      Value(line);
      return;
    case ';':
      return;
    default:
      break;
  }
  const std::string_view trimmed = TrimBlanks(line);
  if (trimmed == kAnsiHeader || trimmed == kUnicodeHeader) {
    Fail("\"" + std::string(trimmed) + "\" is allowed only as the first line");
  }
  const std::string_view ident = Cursor(line).PeekIdent();
  if (ident.substr(0, 4) == "LOC_") Fail("unresolved token " + std::string(ident));
  Fail("expected '[key]', '\"name\"=', '@=', ';', IF, ELSE, ENDIF, #define or #include");
}

void FileParser::Key(std::string_view line) {
  const int number = lines_.Number();
  const KeyHeader header = ParseKeyLine(line, name_, number);
  if (header.foreign) {
    // Values after a foreign key are parsed and dropped, whereas values after any deleted key are
    // an error, because no key is open then.
    s_.keyState = header.remove ? Session::KeyState::None : Session::KeyState::Foreign;
    s_.key.clear();
    s_.result.warnings.push_back(
        Error{Location{name_, number}, std::string(header.remove ? "delete of a key" : "key") +
                                           " under " + std::string(header.root) + " skipped" +
                                           (header.remove ? "" : " with its values") +
                                           ": the device has only HKEY_LOCAL_MACHINE"});
    return;
  }
  if (header.remove) {
    s_.keyState = Session::KeyState::None;
    s_.key.clear();
  } else {
    s_.keyState = Session::KeyState::Open;
    s_.key.assign(header.path);
  }
  Op& op = s_.result.ops.emplace_back();
  op.kind = header.remove ? OpKind::DeleteKey : OpKind::CreateKey;
  op.key.assign(header.path);
  op.where.file = name_;
  op.where.line = number;
}

void FileParser::Value(std::string_view line) {
  if (s_.keyState == Session::KeyState::None) Fail("value outside of any key");
  // Taken before parsing, because continuation lines move the reader on and the op must point at
  // the line where the value starts.
  const int first = lines_.Number();
  ValueLine value = ParseValueLine(
      line,
      ValueContext{name_, first, ansi_, *this, s_.result.warnings, dataScratch_, textScratch_});
  // Checked only after parsing, so that the skipped value's continuation lines are consumed too
  // and its syntax errors still reported.
  if (s_.keyState == Session::KeyState::Foreign) return;
  Op& op = s_.result.ops.emplace_back();
  op.kind = value.remove ? OpKind::DeleteValue : OpKind::SetValue;
  op.key = s_.key;
  op.name = std::move(value.name);
  op.type = value.type;
  op.data = std::move(value.data);
  op.where.file = name_;
  op.where.line = first;
}

bool FileParser::NextLine(std::string_view& text, int& number) {
  std::string_view raw;
  if (!lines_.Next(raw)) return false;
  // A separate buffer is used because the value's first line may still be a view into
  // `lineStorage_`. The next call can overwrite this text. Lines taken here bypass Line, so an IF
  // or #define among them has no effect.
  text = Expanded(raw, false, continuationStorage_);
  number = lines_.Number();
  return true;
}

std::string_view FileParser::Expanded(std::string_view raw, bool keepComment,
                                      std::string& storage) {
  // Without a "$(" the raw line comes back uncopied and with its comment, so callers must still
  // cope with a trailing ';'. Otherwise the result is a view of `storage`, valid until that buffer
  // is reused.
  if (!mayExpand_ || raw.find("$(") == std::string_view::npos) return raw;
  // The comment is cut first so that an undefined $(NAME) inside it does not stop the parse.
  const std::string_view part = keepComment ? raw : raw.substr(0, CommentStart(raw));
  s_.defines.Expand(part, Location{name_, lines_.Number()}, storage);
  // The file's own text was checked when decoded, but a name's text can come from a -D option,
  // which did not pass through DecodeText.
  if (!utf8::is_valid(storage.begin(), storage.end()) || storage.find('\0') != std::string::npos) {
    Fail("$(NAME) expansion gives invalid text (bad UTF-8 or a NUL character)");
  }
  return storage;
}

}  // namespace regfile
