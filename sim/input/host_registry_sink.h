// Imported registry operations applied to the emulated OS's registry.
#ifndef VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H
#define VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H

#include "platform/host/host_os.h"
#include "sim/input/regfile/regfile.h"

namespace sim {

class HostRegistrySink : public regfile::Sink {
 public:
  // inPlace: the registry keeps the ops' bytes where they are (hostos::SetValueInPlace); the ops
  // must then outlive what it holds of them.
  explicit HostRegistrySink(bool inPlace = false) : inPlace_(inPlace) {}
  void CreateKey(const std::string& key) override { hostos::CreateKey(key); }
  void DeleteKey(const std::string& key) override { hostos::DeleteKey(key); }
  void SetValue(const std::string& key, const std::string& name, std::uint32_t type,
                const regfile::ValueData& data) override {
    if (inPlace_) {
      hostos::SetValueInPlace(key, name, type, data.data(), data.size());
    } else {
      hostos::SetValue(key, name, type, data.data(), data.size());
    }
  }
  void DeleteValue(const std::string& key, const std::string& name) override {
    hostos::DeleteValue(key, name);
  }
  void ExpectValues(const std::string& key, std::size_t count) override {
    hostos::ReserveValues(key, count);
  }

 private:
  bool inPlace_;
};

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_HOST_REGISTRY_SINK_H
