// What a registry file's lines mean, once the preprocessor has let them through: the header,
// key headers and value lines, turned into ops.
#ifndef VEXAMF_SIM_INPUT_REGFILE_REG_LINES_H
#define VEXAMF_SIM_INPUT_REGFILE_REG_LINES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/regfile.h"

namespace regfile {

class RegLines : public SourceHandler {
 public:
  RegLines(Preprocessor& preprocessor, std::vector<Op>& ops, std::vector<ForeignKey>& foreign,
           OpsFollower* follower = nullptr)
      : pp_(preprocessor), ops_(&ops), foreign_(foreign), follower_(follower) {}
  // A piece of a file read on its own (pieces.h): its ops made in the raw memory [room, room +
  // size), one per line at most; past that a line throws std::length_error.
  RegLines(Preprocessor& preprocessor, Op* room, std::size_t size,
           std::vector<ForeignKey>& foreign)
      : pp_(preprocessor), ops_(nullptr), foreign_(foreign), follower_(nullptr), room_(room),
        roomSize_(size) {}

  bool Header(const SourceLine& line) override;
  void Content(const SourceLine& line) override;
  bool UnknownDirective(const SourceLine& line) override;
  bool KeepsComment(std::string_view line) const override;
  void FileStart(const Location& file) override;
  void FileEnd() override;

  // The follower told of every op made so far.
  void TellFollower();
  // The `count` ops made in a room (the constructor above), those of the lines after the ones
  // read here, moved to follow these as if made here next; the follower is told of them. The room
  // lies in these ops' own spare capacity, past where they end now, so that each op moves to a
  // lower place that is empty or was left by one moved before it; the room is empty after.
  void Adopt(Op* room, std::size_t count);
  // How many ops were made, in the room or in the ops' vector.
  std::size_t Made() const { return ops_ != nullptr ? ops_->size() : used_; }

 private:
  struct File {
    bool ansi = true;            // REGEDIT4 or no header: hex(2) and hex(7) bytes are ANSI
    bool desktopHeader = false;  // starts with a desktop tool's header
  };
  void Key(const SourceLine& line);
  void Value(const SourceLine& line);
  struct NameSlot;
  NameSlot* Name(std::string_view name);  // null past the names shared
  ValueData Data(const std::vector<std::uint8_t>& bytes, NameSlot* name);
  Op& NewOp();  // at the end of ops_ (or of the room), the follower told of those before it
  inline void Place(Op& op, const Location& where);  // a new op's where, its file from file_
  Op& OpAt(std::size_t i) { return ops_ != nullptr ? (*ops_)[i] : room_[i]; }

  Preprocessor& pp_;
  std::vector<Op>* ops_;  // null: the ops go to room_
  std::vector<ForeignKey>& foreign_;
  OpsFollower* follower_;
  std::vector<File> files_;  // the files open now, outermost first
  // The key the following values go to. Includes are textual: it carries across files.
  enum class KeyState { None, Open, Skipped } keyState_ = KeyState::None;
  SharedTextStock key_;
  SharedTextStock file_;  // the name of the file the last op was read from
  // Value names seen, held once: a platform file names "Dll" and "Order" in key after key. The
  // views are of the shared texts themselves.
  struct NameSlot {
    explicit NameSlot(SharedTextStock t) : text(std::move(t)) {}
    SharedTextStock text;
    // The op that set a value of this name last: a platform file gives "Prefix", "IClass" or
    // "Config" the same bytes in key after key, and the next value with those bytes shares them.
    std::size_t lastSet = kNone;
  };
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::unordered_map<std::string_view, NameSlot> names_;
  // The names found last, by their length and first letter: a key's values mostly repeat the
  // names of the key before, and are found here without hashing the name.
  using NameEntry = std::pair<const std::string_view, NameSlot>;
  std::array<NameEntry*, 16> recentNames_{};
  std::size_t namesBatch_ = 0;
  // The follower is told of the ops in batches: each telling takes a lock and may wake its thread
  // (a few microseconds on a busy machine); a batch is well under a millisecond of parsing.
  static constexpr std::size_t kBatch = 4096;
  ValueStore values_;  // the ops' data
  std::vector<std::uint8_t> bytesScratch_;  // see ValueContext
  std::vector<std::uint8_t> dataScratch_;
  std::string textScratch_;
  std::string nameScratch_;
  Op* room_ = nullptr;
  std::size_t roomSize_ = 0;
  std::size_t used_ = 0;  // ops made in room_
};

}  // namespace regfile

#endif  // VEXAMF_SIM_INPUT_REGFILE_REG_LINES_H
