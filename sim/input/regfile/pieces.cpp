// Map:
//   SplitPoints   where the pieces start: key headers near even shares, the first share larger
//   Start         a thread for each piece after the first
//   Read          one piece: its first line's number (the breaks before it, counted by the
//                 threads alike), then its lines
//   Finish        the pieces' results appended, or dropped
#include "sim/input/regfile/pieces.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <system_error>
#include <utility>

#include "sim/input/regfile/huge_pages.h"
#include "sim/input/regfile/lines.h"
#include "sim/input/regfile/scan.h"

namespace regfile {
namespace {

// The first piece's share against each other's: the ops it makes are applied while it is read,
// the others' only once they are handed over.
constexpr double kFirstShare = 1.4;

// The lines looked back over for the one a key header could continue.
constexpr int kLookBack = 64;

// Whether the line starting at `at` (just after a LF) is read as a line of its own: the last line
// before it that is neither blank nor a comment does not end with the '\' that continues a value
// (a comment behind the '\' included, so any ';' there counts against it).
bool StandsAlone(std::string_view text, std::size_t at) {
  std::size_t end = at - 1;  // the LF that ends the line before
  for (int looked = 0; looked < kLookBack; ++looked) {
    const std::size_t lf = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return false;  // a bare CR: lines of its own
    line = TrimBlanks(line);
    if (!line.empty() && line[0] != ';') {
      return line.find(';') == std::string_view::npos && line.back() != '\\';
    }
    if (start == 0) return true;
    end = start - 1;
  }
  return false;
}

// The first key header at or after `from` that stands alone; npos when there is none.
std::size_t KeyHeaderFrom(std::string_view text, std::size_t from) {
  for (std::size_t lf = text.find("\n[", from == 0 ? 0 : from - 1); lf != std::string_view::npos;
       lf = text.find("\n[", lf + 1)) {
    if (StandsAlone(text, lf + 1)) return lf + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::size_t> SplitPoints(std::string_view text, const Options::Split& split) {
  std::vector<std::size_t> points;
  if (split.pieces < 2 || text.size() < split.minBytes || text.empty()) return points;
  const double shares = kFirstShare + static_cast<double>(split.pieces - 1);
  for (int piece = 1; piece < split.pieces; ++piece) {
    const auto target = static_cast<std::size_t>(static_cast<double>(text.size()) *
                                                 (kFirstShare + piece - 1) / shares);
    const std::size_t from = std::max(target, points.empty() ? std::size_t{1} : points.back() + 1);
    const std::size_t at = KeyHeaderFrom(text, from);
    if (at == std::string_view::npos) break;
    points.push_back(at);
  }
  return points;
}

PieceReader::PieceReader(const Options& options, RegLines& lines, std::vector<Op>& ops,
                         Diagnostics& diagnostics, std::vector<ForeignKey>& foreign)
    : options_(options), lines_(lines), ops_(ops), diagnostics_(diagnostics), foreign_(foreign) {}

PieceReader::~PieceReader() { Drop(); }

std::size_t PieceReader::Start(std::string_view text, const Location& file,
                               std::string_view header) {
  const std::vector<std::size_t> points = SplitPoints(text, options_.split);
  if (points.empty()) return text.size();
  file_ = file;
  header_ = header;
  first_ = text.substr(0, points.front());
  for (std::size_t i = 0; i < points.size(); ++i) {
    auto piece = std::make_unique<Piece>();
    const std::size_t end = i + 1 < points.size() ? points[i + 1] : text.size();
    piece->text = text.substr(points[i], end - points[i]);
    pieces_.push_back(std::move(piece));
  }
  // Room for the ops of as many lines as a file of this size has (a line of a registry file is
  // seldom under 16 bytes); the pieces that do not fit are read again, whole, here. A small text
  // (split only when asked to) has room for a line in each byte. Reserved room that is not written
  // costs no memory.
  constexpr std::size_t kSmall = std::size_t{1} << 20;
  const std::size_t room =
      text.size() < kSmall ? text.size() + pieces_.size() + 1 : text.size() / 16;
  if (ops_.empty() && ops_.capacity() < room) ops_.reserve(room);
  block_ = ops_.data();
  capacity_ = ops_.capacity();
  breaks_.assign(pieces_.size(), -1);
  try {
    populating_ = std::thread([this] { Populate(); });
  } catch (const std::system_error&) {
    // Then the pages come as they are written.
  }
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    try {
      threads_.emplace_back([this, i] { Read(i); });
    } catch (const std::system_error&) {
      // No thread to be had: the pieces waiting for its count give up, and the file is read whole.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
      }
      counted_.notify_all();
      break;
    }
  }
  return points.front();
}

void PieceReader::Populate() {
  // Each line makes an op at most: the first piece's room is made present as far as the lines
  // counted so far could fill it, a step ahead of its reading.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  const auto room = reinterpret_cast<std::uintptr_t>(block_);
  const std::size_t roomBytes = capacity_ * sizeof(Op);
  std::uintptr_t done = room;  // made present before it, the first span begun excepted
  std::size_t lines = 0;
  for (std::size_t at = 0; at < first_.size() && !abandoned_; at += kStep) {
    lines += CountLineBreaks(first_.substr(at, kStep));
    const std::uintptr_t to = room + std::min(roomBytes, (lines + 1) * sizeof(Op));
    if (to <= done) continue;
    PopulatePages(reinterpret_cast<const void*>(done), to - done);
    done = std::max(done, to & ~std::uintptr_t{kPopulateSpan - 1});
  }
}

bool PieceReader::RoomOf(std::size_t index, Room& room) {
  const std::string_view before = index == 0 ? first_ : pieces_[index - 1]->text;
  const auto breaks = static_cast<long>(CountLineBreaks(before));
  std::unique_lock<std::mutex> lock(mutex_);
  breaks_[index] = breaks;
  counted_.notify_all();
  // Its first line's number, and its own lines' count unless it is the last.
  const std::size_t needed = std::min(index + 1, breaks_.size() - 1);
  const auto known = [&] {
    for (std::size_t i = 0; i <= needed; ++i) {
      if (breaks_[i] < 0) return false;
    }
    return true;
  };
  counted_.wait(lock, [&] { return !started_ || known(); });
  if (!known()) return false;
  long linesBefore = 0;
  for (std::size_t i = 0; i <= index; ++i) linesBefore += breaks_[i];
  if (linesBefore >= INT_MAX) return false;
  room.firstLine = static_cast<int>(linesBefore) + 1;
  // One place more for each piece before, so that every op moves down when taken.
  room.first = static_cast<std::size_t>(linesBefore) + index + 1;
  if (room.first >= capacity_) return false;
  room.size = index + 1 < breaks_.size() ? static_cast<std::size_t>(breaks_[index + 1])
                                         : capacity_ - room.first;
  return room.first + room.size <= capacity_;
}

void PieceReader::Read(std::size_t index) {
  Piece& piece = *pieces_[index];
  Room room;
  if (!RoomOf(index, room)) return;
  piece.room = block_ + room.first;
  try {
    Preprocessor preprocessor(options_, piece.diagnostics);
    RegLines lines(preprocessor, piece.room, room.size, piece.foreign);
    // Counted however the reading ends: the ops made are dropped or taken by that count.
    struct Count {
      RegLines& lines;
      std::size_t& made;
      ~Count() { made = lines.Made(); }
    } count{lines, piece.made};
    preprocessor.RunPiece(piece.text, room.firstLine, file_, header_, lines);
    piece.clean = !preprocessor.Carried() && piece.diagnostics.errors.empty();
  } catch (...) {  // out of memory, more ops than lines: the file is read whole, as it says
    piece.clean = false;
  }
}

void PieceReader::Join() {
  if (populating_.joinable()) populating_.join();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void PieceReader::Drop() {
  abandoned_ = true;
  Join();
  for (const std::unique_ptr<Piece>& piece : pieces_) {
    for (std::size_t i = 0; i < piece->made; ++i) piece->room[i].~Op();
  }
  pieces_.clear();
}

void PieceReader::Abandon() { Drop(); }

bool PieceReader::Finish(bool clean) {
  if (!clean || pieces_.empty()) {
    Drop();
    return false;
  }
  // The follower works on the first piece's ops while the others are waited for.
  lines_.TellFollower();
  Join();
  bool taken = started_;
  for (const std::unique_ptr<Piece>& piece : pieces_) taken = taken && piece->clean;
  if (!taken) {
    Drop();
    return false;
  }
  for (const std::unique_ptr<Piece>& piece : pieces_) {
    lines_.Adopt(piece->room, piece->made);
    std::vector<Error>& warnings = piece->diagnostics.warnings;
    diagnostics_.warnings.insert(diagnostics_.warnings.end(),
                                 std::make_move_iterator(warnings.begin()),
                                 std::make_move_iterator(warnings.end()));
    foreign_.insert(foreign_.end(), std::make_move_iterator(piece->foreign.begin()),
                    std::make_move_iterator(piece->foreign.end()));
  }
  taken_ = static_cast<int>(pieces_.size()) + 1;
  pieces_.clear();
  return true;
}

}  // namespace regfile
