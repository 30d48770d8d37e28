// The device manager: starts record the key and a deep copy of every parameter entry and give
// distinct non-zero handles; stops are recorded; a start can be made to fail per key.
#include <algorithm>
#include <iterator>
#include <set>

#include "platform/host/host_internal.h"

namespace hostos {
namespace detail {
KeyHandle OpenForDriver(std::u16string_view path);
}

namespace {

struct DeviceState {
  std::vector<StartRecord> starts;
  std::vector<std::uint64_t> live;
  std::set<std::string> failing;  // folded key paths
  std::uint64_t nextHandle = 0x1001;
};

DeviceState& State() {
  static DeviceState state;
  return state;
}

DeviceHandle Start(detail::CallScope& call, const char16_t* keyPath,
                   std::optional<std::vector<ParamCopy>> params) {
  DeviceState& state = State();
  StartRecord record{call.Index(), ToUtf8(keyPath), std::move(params), 0};
  if (call.Injected()) {
    state.starts.push_back(std::move(record));
    return call.ReturnFault<DeviceHandle>();
  }
  if (state.failing.count(detail::Fold(record.key)) == 0) {
    record.handle = state.nextHandle++;
    state.live.push_back(record.handle);
  }
  const std::uint64_t handle = record.handle;
  state.starts.push_back(std::move(record));
  return call.Return(reinterpret_cast<DeviceHandle>(static_cast<std::uintptr_t>(handle)));
}

// The device manager reads each entry it is handed; an entry that claims more bytes than its heap
// block holds would be read past the block's end.
ParamCopy CopyParam(const ChildParam& param) {
  ParamCopy copy{ToUtf8(param.name), param.type, param.size, {}};
  if (param.data != nullptr && param.size != 0) {
    if (IsLiveBlock(param.data) && BlockSize(param.data) < param.size) {
      Violation("parameter \"" + copy.name + "\" claims " + std::to_string(param.size) +
                " bytes of a " + std::to_string(BlockSize(param.data)) + "-byte block");
    }
    copy.data.assign(param.data, param.data + param.size);
  }
  return copy;
}

}  // namespace

namespace detail {
void ResetDevices() { State() = DeviceState{}; }
}  // namespace detail

const std::vector<StartRecord>& Starts() { return State().starts; }
std::vector<std::uint64_t> LiveDevices() { return State().live; }
void FailStart(std::string_view key) { State().failing.insert(detail::Fold(key)); }

}  // namespace hostos

using hostos::detail::CallScope;

DeviceHandle StartDevice(const char16_t* keyPath, u32 context) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("StartDevice");
  CallScope call(kOp,
                 {{"key", keyPath}, {"context", std::uint64_t{context}}});
  return hostos::Start(call, keyPath, std::nullopt);
}

DeviceHandle StartDeviceWithParams(const char16_t* keyPath, ChildParam* params, u32 count,
                                   void* context) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("StartDeviceWithParams");
  CallScope call(kOp, {{"key", keyPath},
                                           {"count", std::uint64_t{count}},
                                           {"context", hostos::detail::HandleValue(context)}});
  std::vector<hostos::ParamCopy> copies;
  for (u32 i = 0; params != nullptr && i < count; ++i) copies.push_back(hostos::CopyParam(params[i]));
  return hostos::Start(call, keyPath, std::move(copies));
}

u32 StopDevice(DeviceHandle device) {
  const std::uint64_t handle = hostos::detail::HandleValue(device);
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("StopDevice");
  CallScope call(kOp, {{"handle", handle}});
  // Deinit stops the newest device first: searching from the back finds it at once.
  auto& live = hostos::State().live;
  auto found = std::find(live.rbegin(), live.rend(), handle);
  const bool known = found != live.rend();
  if (known) live.erase(std::next(found).base());
  if (call.Injected()) return call.ReturnFault<u32>();
  return call.Return<u32>(known ? 1 : 0);
}

KeyHandle OpenOwnDriverKey(const char16_t* activeKeyPath) {
  static const hostos::detail::OpId kOp = hostos::detail::InternOp("OpenOwnDriverKey");
  CallScope call(kOp, {{"active", activeKeyPath}});
  if (call.Injected()) return call.ReturnFault<KeyHandle>();
  // The device key is the one that "Key" of the active key names.
  const std::optional<hostos::Value> named = hostos::GetValue(hostos::ToUtf8(activeKeyPath), "Key");
  if (!named || named->data.size() < 2) return call.Return<KeyHandle>(nullptr);
  std::u16string path;
  for (std::size_t i = 0; i + 1 < named->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(named->data[i] | (named->data[i + 1] << 8));
    if (unit == u'\0') break;
    path.push_back(unit);
  }
  KeyHandle key = hostos::detail::OpenForDriver(path);
  if (key != nullptr) call.Arg("key", hostos::detail::HandleValue(key));
  return call.Return(key);
}
