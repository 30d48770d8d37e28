/*
 * Replays the ops in order, keeping a map from each value now set to the op that set it last.
 * Deletes take entries out, so a value set again after a delete overrides nothing. The result has
 * one entry per op: the index of the op it overrides, or kNotOverriding.
 */
#include "sim/input/regfile/overrides.h"

#include <map>
#include <string>

#include "sim/text/ascii.h"

namespace regfile {

namespace {

// "key\nname", folded: a key's values sort together, before its subkeys ("key\\...").
std::string ValueId(const Op& op) {
  return sim::FoldCase(op.key.view()) + '\n' + sim::FoldCase(op.name);
}

void EraseFrom(std::map<std::string, std::size_t>& set, const std::string& prefix) {
  auto end = set.lower_bound(prefix);
  while (end != set.end() && end->first.compare(0, prefix.size(), prefix) == 0) ++end;
  set.erase(set.lower_bound(prefix), end);
}

}  // namespace

std::vector<std::size_t> OverriddenOps(const std::vector<Op>& ops) {
  std::vector<std::size_t> out(ops.size(), kNotOverriding);
  std::map<std::string, std::size_t> set;  // each value set so far: the op that set it last
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    switch (op.kind) {
      case OpKind::CreateKey:
        break;
      case OpKind::DeleteKey: {
        const std::string key = sim::FoldCase(op.key.view());
        EraseFrom(set, key + '\n');
        // The backslash spares siblings: deleting "a" drops the values under "a\b" but not those
        // of "ab". For the root, the empty prefix matches every entry.
        EraseFrom(set, key.empty() ? std::string() : key + '\\');
        break;
      }
      case OpKind::DeleteValue:
        set.erase(ValueId(op));
        break;
      case OpKind::SetValue: {
        std::size_t& last = set.emplace(ValueId(op), i).first->second;
        // Only an op from another file is reported. With op 0 in one file and ops 3 and 5 in a
        // second, all setting one value, out[3] is 0 and out[5] stays kNotOverriding, since last
        // is then 3.
        if (last != i && ops[last].where.file != op.where.file) out[i] = last;
        last = i;
        break;
      }
    }
  }
  return out;
}

}  // namespace regfile
