#include "sim/input/host_registry_builder.h"

#include "platform/host/host_os.h"
#include "sim/input/host_registry_sink.h"

namespace sim {
namespace {

void ApplyToHost(const regfile::Op* begin, const regfile::Op* end, std::size_t /*first*/) {
  // The run reads the registry while the imported ops are still there: their bytes are not
  // copied (ImportedRegistry::TakeBuiltInHost).
  HostRegistrySink sink(true);
  regfile::Apply(begin, end, sink);
}

}  // namespace

// The worker starts with the first batch, after the registry is emptied.
HostRegistryBuilder::HostRegistryBuilder() : worker_(ApplyToHost) { hostos::Reset(); }

}  // namespace sim
