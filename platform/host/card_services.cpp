// Card Services and the simulated two-function card.
#include "platform/host/host_internal.h"

namespace hostos::detail {
void ResetCardServices() {}
}  // namespace hostos::detail
