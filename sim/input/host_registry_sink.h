// Imported registry operations applied to the emulated OS's registry.
#ifndef VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H
#define VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/host_os.h"
#include "sim/input/regfile/regfile.h"

namespace sim {

// The ops' texts are known by their letters' address while the sink lives: a key's values hold the key
// header's own text, and a batch's ops share their names' texts, so that the key set last and the
// numbers of the names set last are found again without a look at their bytes. The ops must
// neither change nor go while it applies them.
class HostRegistrySink : public regfile::Sink {
 public:
  // inPlace: the registry keeps the ops' bytes where they are (hostos::SetValueInPlace); the ops
  // must then outlive what it holds of them.
  explicit HostRegistrySink(bool inPlace = false) : inPlace_(inPlace) {}
  void CreateKey(std::string_view key) override { Hand(key); }
  void DeleteKey(std::string_view key) override {
    hostos::DeleteKey(key);
    handKey_ = nullptr;
  }
  void SetValue(std::string_view key, std::string_view name, std::uint32_t type,
                const regfile::ValueData& data) override {
    Hand(key);
    hand_.Set(key, NameNumber(name), type, data.data(), data.size(), inPlace_);
  }
  void DeleteValue(std::string_view key, std::string_view name) override {
    hostos::DeleteValue(key, name);
  }
  void ExpectValues(std::string_view key, std::size_t count) override {
    Hand(key);
    hand_.Reserve(key, count);
  }

 private:
  void Hand(std::string_view key) {
    if (key.data() == handKey_) return;
    hand_.Take(key);
    handKey_ = key.data();
  }
  // Keys mostly set the same names in the same order: the name that followed the one set last,
  // the last time it was set, is looked at first.
  std::uint32_t NameNumber(std::string_view name) {
    std::size_t at = names_[lastName_].next;
    if (names_[at].text != name.data()) {
      at = 0;
      while (at < known_ && names_[at].text != name.data()) ++at;
      if (at == known_) {
        at = known_ < kNames ? known_++ : nextName_;
        nextName_ = (at + 1) % kNames;
        names_[at] = KnownName{name.data(), hostos::ValueNameNumber(name), 0};
      }
    }
    names_[lastName_].next = at;
    lastName_ = at;
    return names_[at].number;
  }

  bool inPlace_;
  hostos::KeyInHand hand_;
  const char* handKey_ = nullptr;  // the text hand_ was taken by
  struct KnownName {
    const char* text = nullptr;
    std::uint32_t number = 0;
    std::size_t next = 0;  // the name set after it, the last time
  };
  static constexpr std::size_t kNames = 16;
  KnownName names_[kNames];
  std::size_t known_ = 0;     // names_[0, known_) are known
  std::size_t nextName_ = 0;  // once all are known, the one to be replaced next
  std::size_t lastName_ = 0;
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H
