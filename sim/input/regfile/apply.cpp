// Apply: hands parsed ops to a Sink in file order.
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

void Apply(const std::vector<Op>& ops, Sink& sink) {
  Apply(ops.data(), ops.data() + ops.size(), sink);
}

void Apply(const Op* begin, const Op* end, Sink& sink) {
  // The end of the run of SetValue ops on one key that the last hint covered.
  const Op* hinted = begin;
  for (const Op* at = begin; at != end; ++at) {
    const Op& op = *at;
    if (op.kind == OpKind::SetValue && at >= hinted) {
      const Op* last = at + 1;
      while (last != end && last->kind == OpKind::SetValue && last->key == op.key) ++last;
      if (last - at > 1) sink.ExpectValues(op.key, static_cast<std::size_t>(last - at));
      hinted = last;
    }
    switch (op.kind) {
      case OpKind::CreateKey:
        sink.CreateKey(op.key);
        break;
      case OpKind::DeleteKey:
        sink.DeleteKey(op.key);
        break;
      case OpKind::SetValue:
        sink.SetValue(op.key, op.name, op.type, op.data);
        break;
      case OpKind::DeleteValue:
        sink.DeleteValue(op.key, op.name);
        break;
    }
  }
}

}  // namespace regfile
