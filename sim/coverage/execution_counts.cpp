/*
 * Counts how often each instruction address ran: below kDirect in an array with one slot per
 * halfword, grown on demand, and from kDirect up in a map.
 */
#include "coverage/execution_counts.h"

#include <algorithm>

namespace sim::coverage {

void ExecutionCounts::ran(const emulated::BlockRun& block) {
  for (const std::uint32_t address : block.instructions) {
    if (address >= kDirect) {
      ++high_[address];
      continue;
    }
    const std::size_t slot = address / 2;
    if (slot >= low_.size())
      low_.resize(slot + 1);
    ++low_[slot];
  }
}

std::uint64_t ExecutionCounts::at(std::uint32_t address) const {
  if (address >= kDirect) {
    const auto found = high_.find(address);
    return found != high_.end() ? found->second : 0;
  }
  return address / 2 < low_.size() ? low_[address / 2] : 0;
}

std::uint64_t ExecutionCounts::most(std::uint32_t from, std::uint32_t to) const {
  std::uint64_t most = 0;
  // An odd start is rounded down and `to` is left out: 0x101 to 0x104 looks at 0x100 and 0x102.
  for (std::uint32_t address = from & ~1u; address < to; address += 2)
    most = std::max(most, at(address));
  return most;
}

}  // namespace sim::coverage
