// Small readers over the emulated OS's call log and registry that the analyses share.
#ifndef VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H
#define VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_os.h"
#include "sim/text/ascii.h"  // SameName, as the analyses compare registry names

namespace sim {

// A call of the run that the findings keep, with its index in the call log.
struct KeptCall {
  std::size_t index = 0;
  hostos::Call call;
};
// In log order; a deque, so that what points at one stays valid as more come.
using KeptCalls = std::deque<KeptCall>;

// The device manager's own calls (a start, a device's init or deinit entry, a stop), kept in
// brief: a run that starts thousands of children makes four of them for each, and what reads them
// needs a few numbers and names of each, not a Call of strings. Each is built into a Call again
// where a reader takes calls whole (Built). Their arguments are the ones the device manager logs,
// in its order (platform/host/devices.cpp); a call of any other operation is none of these.
class DeviceCalls {
 public:
  enum class Op : std::uint8_t { kStart, kStartWithParams, kInit, kDeinit, kStop };
  struct Call {
    std::size_t index = 0;  // in the call log
    std::uint64_t result = 0;
    // Its arguments by kind, in the order it has them: start: key; context (with parameters:
    // key and count; context); init: module, entry, key; param; deinit: module, entry; context;
    // stop: handle. A text is kept as where its size is in the held text; a start's count of
    // parameters, 32 bits, in the place of a text that start does not have: 40 bytes a call, of
    // four a start.
    std::uint64_t number = 0;
    std::uint32_t texts[3] = {0, 0, 0};
    Op op = Op::kStart;
    bool injected = false;
  };

  DeviceCalls();
  // Keeps the call when it is one of the device manager's; false when it is none of them.
  bool Take(const hostos::CallRef& call);

  const std::deque<Call>& All() const { return calls_; }
  std::string_view Text(const Call& call, std::size_t i) const { return TextAt(call.texts[i]); }
  bool IsStart(const Call& call) const {
    return call.op == Op::kStart || call.op == Op::kStartWithParams;
  }
  // The call as the log's Call, with its index: the same as the log builds.
  KeptCall Built(const Call& call) const;

 private:
  // A kept text's place: its block, and where in the block its size is.
  static constexpr unsigned kBlockBits = 16;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  std::string_view TextAt(std::uint32_t at) const {
    const char* size = blocks_[at >> kBlockBits].get() + (at & (kBlock - 1));
    std::uint32_t count = 0;
    std::memcpy(&count, size, sizeof count);
    return std::string_view(size + sizeof count, count);
  }
  std::uint32_t Held(std::string_view text, std::size_t argument);

  std::deque<Call> calls_;  // a deque: no copies as it grows, one a start
  // Every kept text, each after its size (4 bytes), in blocks of kBlock bytes (a longer text has
  // a block of its own) that stay where they are: the texts of 100,000 starts are megabytes,
  // which one string would copy at each doubling. A start's module and entries are the same
  // text call after call: an argument whose text is the one it had last time is held once.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;  // bytes used in the last block
  std::vector<hostos::ArgName> names_;  // every operation's arguments, in its order
  // By the log's operation code: the operation's place in the shapes, or kNoShape for any other
  // operation; by that place: where its arguments' names start in names_.
  static constexpr std::uint8_t kNoShape = 0xFF;
  std::vector<std::uint8_t> shapeOf_;
  std::vector<std::uint8_t> firstName_;
  std::vector<std::uint32_t> lastText_;  // by argument as in names_: where its last text is
};

// The kept calls at positions [from, to) of calls.
struct CallSpan {
  const KeptCalls* calls = nullptr;
  std::size_t from = 0;
  std::size_t to = 0;
  const hostos::Call& operator[](std::size_t i) const { return (*calls)[i].call; }
  std::size_t Index(std::size_t i) const { return (*calls)[i].index; }  // in the log
};

// The kept calls whose log index is in [from, to).
CallSpan Between(const KeptCalls& calls, std::size_t from, std::size_t to);

// "error 2: file not found", "error 31: general failure, injected": a failed registry call's
// status as the report words it.
std::string Status(std::uint64_t result, bool injected);
inline std::string Status(const hostos::Call& call) { return Status(call.result, call.injected); }

// A registry number value as stored (little-endian, up to 4 bytes); none when absent or longer.
std::optional<std::uint64_t> StoredNumber(const std::string& key, const std::string& name);

// A registry string value as the driver reads it: UTF-16 up to the first NUL.
std::optional<std::string> StoredText(const std::string& key, const std::string& name);

// "0x1001".
std::string HexNumber(std::uint64_t value);

}  // namespace sim

#endif  // VEXAMF_SIM_FINDINGS_CALL_LOG_VIEW_H
