// Where a string of a multi_sz: list is written: the place a warning about one of its strings
// points at, rather than the start of the value.
#ifndef VEXAMF_SIM_DIAGNOSTICS_LIST_ITEM_PLACE_H
#define VEXAMF_SIM_DIAGNOSTICS_LIST_ITEM_PLACE_H

#include <cstddef>
#include <string_view>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/regfile.h"

namespace sim {

// The place of string `item` (from 0) of the `"name"=multi_sz:"a","b"` list written at `value`,
// its continuation lines followed, when that string reads `text` there; `value` itself when the
// lines do not read so (a list written as hex(7), or one $(NAME) expansion changed).
regfile::Location ListItemPlace(regfile::SourceLines& sources, const regfile::Location& value,
                                std::size_t item, std::string_view text);

}  // namespace sim

#endif  // VEXAMF_SIM_DIAGNOSTICS_LIST_ITEM_PLACE_H
