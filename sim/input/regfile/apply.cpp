// Apply: hands parsed ops to a Sink in file order.
#include <vector>

#include "sim/input/regfile/regfile.h"

namespace regfile {

void Apply(const std::vector<Op>& ops, Sink& sink) {
  // The end of the run of SetValue ops on one key that the last hint covered.
  std::size_t hinted = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.kind == OpKind::SetValue && i >= hinted) {
      std::size_t end = i + 1;
      while (end < ops.size() && ops[end].kind == OpKind::SetValue && ops[end].key == op.key) ++end;
      if (end - i > 1) sink.ExpectValues(op.key, end - i);
      hinted = end;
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
