// An lcov tracefile (the format genhtml and `lcov --add-tracefile` read): per source file, every
// line that has code with how often it ran, 0 for one that never did. A line's count is the most
// that any of its instructions ran, so a line run once reads 1 however many instructions it has.
#pragma once

#include <string>

#include "coverage/execution_counts.h"
#include "coverage/line_table.h"

namespace sim::coverage {

std::string tracefile(const LineTable& table, const ExecutionCounts& counts);

}  // namespace sim::coverage
