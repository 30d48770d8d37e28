// A large file read in pieces at once. The preprocessor reads the first piece with the ops'
// follower live; each other piece, starting at a key header, is read meanwhile on a thread of its
// own, by a preprocessor and a line reader of its own, into diagnostics of its own and ops made
// in the spare room of the first piece's, with the file's own line numbers. When no piece read a
// line that carries into later ones, and none had an error, their ops, warnings and foreign keys
// are appended in order: what reading the file whole gives. Otherwise they are dropped and the
// preprocessor reads on past the first piece, so that the result is that reading's in every case.
#ifndef VEXAMF_SIM_INPUT_REGFILE_PIECES_H
#define VEXAMF_SIM_INPUT_REGFILE_PIECES_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/reg_lines.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {

// Where `text` is split into at most `pieces` pieces, each after the first starting with a key
// header that no line before continues into; the first piece the largest, since the ops it makes
// are applied while it is read. Each split is the start of a line. None for a text too small to
// be worth it (Options::Split).
std::vector<std::size_t> SplitPoints(std::string_view text, const Options::Split& split);

class PieceReader final : public PieceSplitter {
 public:
  // `lines` reads the first piece into `ops`; `diagnostics` and `foreign` are its parse's. The
  // other pieces make their ops in the spare capacity of `ops`, each where no op before it can
  // reach (one op per line at most), and are moved down to follow them when taken: written once,
  // and in the block that holds them in the end.
  PieceReader(const Options& options, RegLines& lines, std::vector<Op>& ops,
              Diagnostics& diagnostics, std::vector<ForeignKey>& foreign);
  ~PieceReader() override;
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  std::size_t Start(std::string_view text, const Location& file, std::string_view header) override;
  bool Finish(bool clean) override;
  void Abandon() override;
  // How many pieces the file was read in: 1 when it was read whole.
  int Taken() const { return taken_; }

 private:
  struct Piece {
    std::string_view text;
    Diagnostics diagnostics;
    std::vector<ForeignKey> foreign;
    Op* room = nullptr;    // its ops, in the capacity of ops_
    std::size_t made = 0;  // how many
    bool clean = false;
  };
  struct Room {
    std::size_t first = 0;  // its place in ops_
    std::size_t size = 0;
    int firstLine = 0;
  };
  void Read(std::size_t index);
  bool RoomOf(std::size_t index, Room& room);
  void Populate();
  void Join();
  void Drop();  // the pieces' threads joined, their ops undone

  const Options& options_;
  RegLines& lines_;
  std::vector<Op>& ops_;
  Diagnostics& diagnostics_;
  std::vector<ForeignKey>& foreign_;
  Location file_;
  std::string_view header_;
  std::string_view first_;                      // the preprocessor's own piece
  std::vector<std::unique_ptr<Piece>> pieces_;  // the others, in order
  Op* block_ = nullptr;                         // ops_'s, at the start
  std::size_t capacity_ = 0;
  std::vector<std::thread> threads_;
  std::thread populating_;  // the first piece's room for ops made present ahead of it
  std::atomic<bool> abandoned_{false};
  bool started_ = true;  // every piece has its thread
  int taken_ = 1;
  // The line breaks of each piece but the last, each counted by the thread of the piece after
  // it; -1 until then.
  std::mutex mutex_;
  std::condition_variable counted_;
  std::vector<long> breaks_;
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_PIECES_H
