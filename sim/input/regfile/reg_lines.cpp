// A registry file's lines. Map:
//   Header       REGEDIT4 / version 5.00 on the first line: how hex(2) and hex(7) bytes are read
//   Content      a key header or a value line; anything else is an error
//   Key, Value   each becomes one op
//   UnknownDirective  '#' comment lines in a file with a desktop header
#include "sim/input/regfile/reg_lines.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/conditionals.h"
#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/key_line.h"
#include "sim/input/regfile/scan.h"
#include "sim/input/regfile/value_line.h"

namespace regfile {
namespace {

constexpr std::string_view kAnsiHeader = "REGEDIT4";
constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";

// A heading drawn with a row of '-' or '=' ("---- BASE REGISTRY ----"): at least two of them
// at its start.
bool IsRuledLine(std::string_view text) {
  return text.size() >= 2 && (text[0] == '-' || text[0] == '=') && text[1] == text[0];
}

}  // namespace

void RegLines::FileStart(const Location& file) {
  (void)file;
  files_.push_back(File{});
}

void RegLines::FileEnd() { files_.pop_back(); }

bool RegLines::Header(const SourceLine& line) {
  const std::string_view first = TrimBlanks(line.text);
  if (first == kAnsiHeader) {
    files_.back().desktopHeader = true;
    return true;
  }
  if (first == kUnicodeHeader) {
    files_.back().ansi = false;
    files_.back().desktopHeader = true;
    return true;
  }
  return false;
}

bool RegLines::KeepsComment(std::string_view line) const {
  // A key name may contain ';', so a key line keeps its tail.
  return !line.empty() && line[0] == '[';
}

bool RegLines::UnknownDirective(const SourceLine& line) {
  if (files_.empty() || !files_.back().desktopHeader) return false;
  pp_.Warn(line.where, sim::warning::kHashComment,
           "'#' line read as a comment, as desktop tools read it: the image builder's directives "
           "are #define and #include");
  return true;
}

void RegLines::Content(const SourceLine& line) {
  switch (line.text[0]) {
    case '[':
      Key(line);
      return;
    case '"':
    case '@':
      Value(line);
      return;
    default:
      break;
  }
  const std::string_view trimmed = TrimBlanks(line.text);
  if (trimmed == kAnsiHeader || trimmed == kUnicodeHeader) {
    Fail(line.where, "\"" + std::string(trimmed) + "\" is allowed only as the first line");
  }
  const std::string_view ident = Cursor(line.text).PeekIdent();
  if (ident.substr(0, 4) == "LOC_") Fail(line.where, "unresolved token " + std::string(ident));
  if (IsRuledLine(trimmed)) {
    pp_.Warn(line.where, sim::warning::kUnparsedLine,
             "line of '" + std::string(1, trimmed[0]) +
                 "' and words passed over: it is neither a key, a value nor a comment");
    return;
  }
  if (!ident.empty() && ident.size() < line.text.size()) {
    Cursor c(line.text.substr(ident.size()));
    c.SkipBlanks();
    const bool equals = c.Eat('=');
    c.SkipBlanks();
    if (equals && (c.Peek() == '"' || c.Peek() == '-' || c.EatNoCase("dword:") ||
                   c.EatNoCase("hex") || c.EatNoCase("multi_sz:"))) {
      pp_.Warn(line.where, sim::warning::kUnparsedLine,
               "value line without quotes around its name passed over: write \"" +
                   std::string(ident) + "\"=");
      return;
    }
  }
  const std::string meant = MisspeltConditional(line.text).meant;
  Fail(line.where,
       "expected '[key]', '\"name\"=', '@=', ';', IF, ELSE, ENDIF, #define or #include",
       meant.empty() ? meant : "did you mean " + meant + "?");
}

void RegLines::Place(Op& op, const Location& where) {
  if (!file_.text().Shares(where.file)) file_.Reset(where.file);
  op.where.file = file_.Take();
  op.where.line = where.line;
  op.where.column = where.column;
  // A new op's chain is null, as a file given directly has it.
  if (where.includedFrom != nullptr) op.where.includedFrom = where.includedFrom;
}

void RegLines::Key(const SourceLine& line) {
  KeyHeader header;
  try {
    header = ParseKeyLine(line);
  } catch (const Failure&) {
    // The values that follow belong to no key we know: they are dropped, not reported again.
    keyState_ = KeyState::Skipped;
    throw;
  }
  if (header.foreign) {
    keyState_ = header.remove ? KeyState::None : KeyState::Skipped;
    key_.Reset(SharedText());
    // Whether it matters depends on the keys the run reads: the warnings decide.
    foreign_.push_back(ForeignKey{std::string(header.root), std::string(header.path),
                                  header.remove, line.where});
    return;
  }
  Op& op = NewOp();
  op.kind = header.remove ? OpKind::DeleteKey : OpKind::CreateKey;
  // The values that follow share the header's path.
  keyState_ = header.remove ? KeyState::None : KeyState::Open;
  if (header.remove) {
    key_.Reset(SharedText());
    op.key = SharedText(header.path);
  } else {
    key_.Reset(SharedText(header.path));
    op.key = key_.Take();
  }
  Place(op, line.where);
}

void RegLines::Value(const SourceLine& line) {
  if (keyState_ == KeyState::None) Fail(line.where, "value outside of any key");
  const File& file = files_.back();
  ValueLine value = ParseValueLine(
      line, ValueContext{file.ansi, pp_, bytesScratch_, dataScratch_, textScratch_, nameScratch_});
  if (keyState_ == KeyState::Skipped) return;
  Op& op = NewOp();
  op.kind = value.remove ? OpKind::DeleteValue : OpKind::SetValue;
  op.key = key_.Take();
  NameSlot* const name = Name(value.name);
  op.name = name != nullptr ? name->text.Take() : SharedText(value.name);
  op.type = value.type;
  if (value.data != nullptr) op.data = Data(*value.data, name);
  Place(op, line.where);
}

ValueData RegLines::Data(const std::vector<std::uint8_t>& bytes, NameSlot* name) {
  if (name == nullptr) return values_.Store(bytes);
  const std::size_t last = name->lastSet;
  name->lastSet = Made() - 1;  // the op being made
  if (last != kNone && OpAt(last).data == bytes) return OpAt(last).data;
  return values_.Store(bytes);
}


Op& RegLines::NewOp() {
  if (ops_ == nullptr) {
    if (used_ == roomSize_) throw std::length_error("more ops than lines");
    return *new (room_ + used_++) Op();
  }
  std::vector<Op>& ops = *ops_;
  if (follower_ != nullptr) {
    if (ops.size() % kBatch == 0 && !ops.empty()) follower_->Made(ops, ops.size());
    if (ops.size() == ops.capacity()) {
      follower_->Moving();
      ops.reserve(std::max<std::size_t>(16, ops.capacity() * 2));
      follower_->Moved(ops);
    }
  }
  return ops.emplace_back();
}

void RegLines::TellFollower() {
  if (follower_ != nullptr && ops_ != nullptr && !ops_->empty()) {
    follower_->Made(*ops_, ops_->size());
  }
}

void RegLines::Adopt(Op* room, std::size_t count) {
  std::vector<Op>& ops = *ops_;
  // A batch at a time, so that the follower starts on them at once. The vector never grows here:
  // the room is inside its capacity.
  for (std::size_t at = 0; at < count; at += kBatch) {
    const std::size_t end = std::min(count, at + kBatch);
    for (std::size_t i = at; i < end; ++i) {
      ops.emplace_back(std::move(room[i]));
      room[i].~Op();
    }
    TellFollower();
  }
}

RegLines::NameSlot* RegLines::Name(std::string_view name) {
  // Past this many names a file has few repeats to share: each keeps its own.
  constexpr std::size_t kNamesShared = std::size_t{1} << 16;
  // The follower reads the names of the ops told to it while their count goes up here: each
  // batch holds names of its own, so that the two threads do not write and read one memory line.
  if (follower_ != nullptr && Made() / kBatch != namesBatch_) {
    names_.clear();
    recentNames_.fill(nullptr);
    namesBatch_ = Made() / kBatch;
  }
  NameEntry*& recent =
      recentNames_[(name.size() + (name.empty() ? 0u : static_cast<unsigned char>(name[0]))) %
                   recentNames_.size()];
  if (recent != nullptr && recent->first == name) return &recent->second;
  if (const auto found = names_.find(name); found != names_.end()) {
    recent = &*found;
    return &found->second;
  }
  if (names_.size() >= kNamesShared) return nullptr;
  SharedTextStock stock{SharedText(name)};
  const std::string_view held = stock.text().view();
  recent = &*names_.emplace(held, NameSlot(std::move(stock))).first;
  return &recent->second;
}

}  // namespace regfile
