// Which instruction made an access. Unicorn brings the peripheral and system ranges' accesses,
// and those to nothing, to the core in the middle of a translated block; without a hook before
// every instruction its PC still names the block's start. The registers, though, stand as the
// accessing instruction found them, so the access is traced to the first instruction of the
// block, from where the last one was, whose memory operand covers the address: that gives the
// clocks before it, counted here, and the PC a fault reports.
#include <algorithm>

#include "cortex.h"

namespace sim::emulated {

std::uint32_t Cortex::accessSite(std::uint32_t address, unsigned size, bool write) {
  if (precise_ || block_ == nullptr) {
    const std::uint32_t pc = reg(UC_ARM_REG_PC);
    clockTo(pc);
    return pc;
  }
  const std::vector<Site>& sites = block_->sites;
  // A single access is made once; a multiple makes one per word.
  const auto open = [&](std::size_t i) {
    return sites[i].store == write && (i != siteCursor_ || siteUsed_ < sites[i].span);
  };
  const auto take = [&](std::size_t i) {
    if (i != siteCursor_) {
      siteCursor_ = i;
      siteUsed_ = 0;
    }
    siteUsed_ += size;
    const std::uint32_t instruction = sites[i].instruction;
    cycles_ = std::max(cycles_, blockStart_ + block_->before[instruction]);
    return block_->starts[instruction];
  };
  // Where only one instruction left in the block can have made it, its registers need no look.
  std::size_t first = siteCursor_;
  while (first < sites.size() && !open(first))
    ++first;
  std::size_t second = first + 1;
  while (second < sites.size() && !open(second))
    ++second;
  if (first < sites.size() && second >= sites.size())
    return take(first);
  for (std::size_t i = first; i < sites.size(); ++i) {
    const Site& s = sites[i];
    if (!open(i))
      continue;
    const std::uint32_t pc = block_->starts[s.instruction];
    std::uint32_t from = s.base == UC_ARM_REG_PC ? (pc + 4) & ~3u : reg(s.base);
    if (s.index >= 0)
      from += reg(s.index) << s.shift;
    if (!s.postIndexed)
      from += static_cast<std::uint32_t>(s.offset);
    if (s.descending)
      from -= s.span;
    if (address - from < s.span)
      return take(i);
  }
  // Nothing in the block covers it (Unicorn fetching code, or code it translated differently):
  // the block's start.
  siteMissed_ = true;
  return block_->address;
}

}  // namespace sim::emulated
