// Apply: hands parsed ops to a Sink in file order.
#include <vector>

#include "sim/regfile/regfile.h"

namespace regfile {

void Apply(const std::vector<Op>& ops, Sink& sink) {
  for (const Op& op : ops) {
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
