// Which values of the imported files set again a value an earlier file had set.
#include "sim/input/regfile/overrides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using regfile::kNotOverriding;
using regfile::Op;
using regfile::OpKind;

// Checks regfile::OverriddenOps, which answers, for each op in a list, with the index of the
// earlier op whose value it replaces, or kNotOverriding. The rows build their ops by hand through
// Set() and MakeOp() instead of parsing text. Type and data are left at their defaults, so the
// answers rest on kind, key, name, place and the order of the list.
Op MakeOp(OpKind kind, const std::string& file, int line, const std::string& key,
          const std::string& name = {}) {
  Op op;
  op.kind = kind;
  op.key = key;
  op.name = name;
  op.where = regfile::Location(file, line);
  return op;
}

Op Set(const std::string& file, int line, const std::string& key, const std::string& name) {
  return MakeOp(OpKind::SetValue, file, line, key, name);
}

struct OverrideCase {
  const char* name;
  std::vector<Op> ops;
  // Indexes count from 0 over all ops, deletions included, and a deletion's own entry is
  // kNotOverriding. Of three files setting one value, the third op names 1, the latest setting
  // before it, not 0.
  std::vector<std::size_t> expected;  // per op
};

class Overrides : public testing::TestWithParam<OverrideCase> {};

TEST_P(Overrides, NameTheValueEachOneReplaces) {
  EXPECT_EQ(regfile::OverriddenOps(GetParam().ops), GetParam().expected);
}

// Short so that the expected lists read as one mark per op.
const std::size_t n = kNotOverriding;

// A value set again in the same file does not count, and a deletion in between makes the next
// setting a fresh one. Deleting a key reaches the keys below it in any letter case, but by whole
// names: "k" clears K\Sub, while K\Ca leaves K\Card alone. The empty key is the root and clears
// everything.
INSTANTIATE_TEST_SUITE_P(
    Cases, Overrides,
    testing::Values(
        OverrideCase{"a_later_file",
                     {Set("a.reg", 3, "D\\Card", "Order"), Set("b.reg", 2, "D\\Card", "Order")},
                     {n, 0}},
        OverrideCase{"the_same_file_twice",
                     {Set("a.reg", 3, "D\\Card", "Order"), Set("a.reg", 9, "D\\Card", "Order")},
                     {n, n}},
        OverrideCase{"names_and_keys_in_any_case",
                     {Set("a.reg", 3, "D\\Card", "Order"), Set("b.reg", 2, "d\\CARD", "order")},
                     {n, 0}},
        OverrideCase{
            "the_latest_of_several",
            {Set("a.reg", 1, "K", "V"), Set("b.reg", 1, "K", "V"), Set("c.reg", 1, "K", "V")},
            {n, 0, 1}},
        OverrideCase{
            "another_name_or_key",
            {Set("a.reg", 1, "K", "V"), Set("b.reg", 1, "K", "W"), Set("b.reg", 2, "K\\V", "V")},
            {n, n, n}},
        OverrideCase{"the_value_deleted_in_between",
                     {Set("a.reg", 1, "K", "V"), MakeOp(OpKind::DeleteValue, "b.reg", 1, "K", "V"),
                      Set("b.reg", 2, "K", "V")},
                     {n, n, n}},
        OverrideCase{"a_key_above_deleted_in_between",
                     {Set("a.reg", 1, "K\\Sub", "V"), MakeOp(OpKind::DeleteKey, "b.reg", 1, "k"),
                      Set("b.reg", 2, "K\\Sub", "V")},
                     {n, n, n}},
        OverrideCase{
            "a_sibling_whose_name_begins_alike_deleted",
            {Set("a.reg", 1, "K\\Card", "V"), MakeOp(OpKind::DeleteKey, "b.reg", 1, "K\\Ca"),
             Set("b.reg", 2, "K\\Card", "V")},
            {n, n, 0}},
        OverrideCase{"the_root_deleted",
                     {Set("a.reg", 1, "K", "V"), MakeOp(OpKind::DeleteKey, "b.reg", 1, ""),
                      Set("b.reg", 2, "K", "V")},
                     {n, n, n}}),
    [](const testing::TestParamInfo<OverrideCase>& each) { return std::string(each.param.name); });

}  // namespace
