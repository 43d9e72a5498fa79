// What exception entry and return take on the part, in system clocks: from the interrupt to the
// handler's first instruction, from the return to the next instruction of what was interrupted,
// and from one handler's return straight into the next (tail-chaining, which skips unstacking and
// stacking again). Both cores charge them.
#pragma once

namespace sim::cores {

inline constexpr unsigned kEntryClocks = 12;
inline constexpr unsigned kReturnClocks = 10;
inline constexpr unsigned kTailChainClocks = 6;

}  // namespace sim::cores
