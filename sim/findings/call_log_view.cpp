#include "sim/findings/call_log_view.h"

#include <algorithm>
#include <charconv>

#include "sim/findings/result_names.h"
#include "sim/text/same_bytes.h"
#include "sim/text/value_text.h"

namespace sim {

namespace {

using DeviceOp = DeviceCalls::Op;

constexpr std::uint32_t kNoText = static_cast<std::uint32_t>(-1);  // an argument not seen yet

// How a call's argument is kept: a text, its one 64-bit number, or a 32-bit number in a text's
// place.
enum class Kept : std::uint8_t { kText, kNumber, kSmallNumber };

// The device manager's calls as it logs them: each operation's arguments in order, and how each
// is kept (at most one number of each call is 64 bits).
struct DeviceShape {
  DeviceOp op;
  const char* name;
  std::size_t count;
  struct {
    const char* name;
    Kept kept;
  } args[4];
};

constexpr DeviceShape kDeviceShapes[] = {
    {DeviceOp::kStart, "StartDevice", 2, {{"key", Kept::kText}, {"context", Kept::kNumber}}},
    {DeviceOp::kStartWithParams,
     "StartDeviceWithParams",
     3,
     {{"key", Kept::kText}, {"count", Kept::kSmallNumber}, {"context", Kept::kNumber}}},
    {DeviceOp::kInit,
     "DeviceInit",
     4,
     {{"module", Kept::kText},
      {"entry", Kept::kText},
      {"key", Kept::kText},
      {"param", Kept::kNumber}}},
    {DeviceOp::kDeinit,
     "DeviceDeinit",
     3,
     {{"module", Kept::kText}, {"entry", Kept::kText}, {"context", Kept::kNumber}}},
    {DeviceOp::kStop, "StopDevice", 1, {{"handle", Kept::kNumber}}},
};

// The operations' codes, in the order of kDeviceShapes: the same for every run of the process.
const std::vector<std::uint32_t>& DeviceOpCodes() {
  static const std::vector<std::uint32_t> codes = [] {
    std::vector<std::uint32_t> out;
    for (const DeviceShape& shape : kDeviceShapes) out.push_back(hostos::OpCode(shape.name));
    return out;
  }();
  return codes;
}

}  // namespace

DeviceCalls::DeviceCalls() {
  const std::vector<std::uint32_t>& codes = DeviceOpCodes();
  for (std::size_t which = 0; which < codes.size(); ++which) {
    if (codes[which] >= shapeOf_.size()) shapeOf_.resize(codes[which] + 1, kNoShape);
    shapeOf_[codes[which]] = static_cast<std::uint8_t>(which);
    firstName_.push_back(static_cast<std::uint8_t>(names_.size()));
    const DeviceShape& shape = kDeviceShapes[which];
    for (std::size_t i = 0; i < shape.count; ++i) names_.emplace_back(shape.args[i].name);
  }
  lastText_.assign(names_.size(), kNoText);
}

std::uint32_t DeviceCalls::Held(std::string_view text, std::size_t argument) {
  std::uint32_t& last = lastText_[argument];
  if (last != kNoText && SameBytes(TextAt(last), text)) return last;
  // Kept texts are a run's paths and names: far from the 65,536 blocks of 64 KiB that the
  // places hold, or a size past 4 GiB.
  const auto size = static_cast<std::uint32_t>(text.size());
  const std::size_t bytes = sizeof size + text.size();
  if (bytes > kBlock - used_) {
    blocks_.emplace_back(new char[std::max(bytes, kBlock)]);
    used_ = 0;
  }
  char* into = blocks_.back().get() + used_;
  std::memcpy(into, &size, sizeof size);
  if (!text.empty()) std::memcpy(into + sizeof size, text.data(), text.size());
  const auto at = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
  // A text that filled a block of its own leaves the next text a fresh block.
  used_ = std::min(used_ + bytes, kBlock);
  last = at;
  return at;
}

bool DeviceCalls::Take(const hostos::CallRef& call) {
  const std::uint32_t op = call.Op();
  if (op >= shapeOf_.size() || shapeOf_[op] == kNoShape) return false;
  const std::size_t which = shapeOf_[op];
  const std::size_t first = firstName_[which];  // its first argument's name in names_
  const DeviceShape& shape = kDeviceShapes[which];
  Call& kept = calls_.emplace_back();
  kept.index = call.Index();
  kept.op = shape.op;
  kept.injected = call.Injected();
  kept.result = call.Result();
  std::size_t texts = 0;
  for (std::size_t i = 0; i < shape.count; ++i) {
    const hostos::ArgName& name = names_[first + i];
    switch (shape.args[i].kept) {
      case Kept::kNumber:
        kept.number = call.Number(name);
        break;
      case Kept::kSmallNumber:  // a count the call was handed as 32 bits
        kept.texts[texts++] = static_cast<std::uint32_t>(call.Number(name));
        break;
      case Kept::kText:
        if (const std::optional<std::string_view> view = call.TextView(name)) {
          kept.texts[texts++] = Held(*view, first + i);
        } else {
          kept.texts[texts++] = Held(call.Text(name), first + i);
        }
        break;
    }
  }
  return true;
}

KeptCall DeviceCalls::Built(const Call& call) const {
  const DeviceShape& shape = kDeviceShapes[static_cast<std::size_t>(call.op)];
  KeptCall built{call.index, hostos::Call{shape.name, {}, call.result, call.injected}};
  built.call.args.reserve(shape.count);
  std::size_t texts = 0;
  for (std::size_t i = 0; i < shape.count; ++i) {
    switch (shape.args[i].kept) {
      case Kept::kNumber:
        built.call.args.emplace_back(shape.args[i].name, call.number);
        break;
      case Kept::kSmallNumber:
        built.call.args.emplace_back(shape.args[i].name, std::uint64_t{call.texts[texts++]});
        break;
      case Kept::kText:
        built.call.args.emplace_back(shape.args[i].name, std::string(Text(call, texts++)));
        break;
    }
  }
  return built;
}

CallSpan Between(const KeptCalls& calls, std::size_t from, std::size_t to) {
  const auto position = [&](std::size_t index) {
    return static_cast<std::size_t>(
        std::lower_bound(calls.begin(), calls.end(), index,
                         [](const KeptCall& kept, std::size_t i) { return kept.index < i; }) -
        calls.begin());
  };
  return {&calls, position(from), position(to)};
}

std::string Status(std::uint64_t result, bool injected) {
  // Worded to sit inside the report's own parentheses: "(error 2: file not found)".
  const std::string_view name = RegistryResultName(result);
  std::string text = "error " + std::to_string(result);
  if (!name.empty()) text += ": " + std::string(name);
  if (injected) text += ", injected";
  return text;
}

std::optional<std::uint64_t> StoredNumber(const std::string& key, const std::string& name) {
  const std::optional<hostos::Value> value = hostos::GetValue(key, name);
  if (!value || value->data.size() > 4) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value->data.size(); ++i)
    number |= std::uint64_t{value->data[i]} << (8 * i);
  return number;
}

std::optional<std::string> StoredText(const std::string& key, const std::string& name) {
  const std::optional<hostos::Value> value = hostos::GetValue(key, name);
  if (!value) return std::nullopt;
  return Utf16Text(value->data);
}

std::string HexNumber(std::uint64_t value) {
  // to_chars rather than a formatted print: a report of many children shows thousands of them.
  char buffer[24] = {'0', 'x'};
  char* end = std::to_chars(buffer + 2, buffer + sizeof buffer, value, 16).ptr;
  return std::string(buffer, end);
}

}  // namespace sim
