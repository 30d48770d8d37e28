// What `vexamf-sim tree` prints: each board with where its variables came from, each platform
// file with whether it reads (and where it was included from), then the totals.
#ifndef VEXAMF_SIM_REPORT_TREE_REPORT_H
#define VEXAMF_SIM_REPORT_TREE_REPORT_H

#include <string>

#include "sim/input/platform_tree.h"

namespace sim {

std::string TreeReport(const TreeWalk& walk);

}  // namespace sim

#endif  // VEXAMF_SIM_REPORT_TREE_REPORT_H
