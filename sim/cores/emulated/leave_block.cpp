// Leaving a block from inside one of its accesses. However the core asks it to stop, Unicorn runs
// a block to its end; but it gives the block up at once when the PC is written from an access's
// callback (the access's own register writes are lost then: a load's result, which a faulting
// load does not write anyway, and a base's writeback, which the core makes itself). So a precise
// bus fault is taken at its instruction, and an exception that a store made due right after the
// store, as on the part, instead of at the block's end; a store that starts something that may
// interrupt inside the block (a timer armed) ends the block, so the core can stop where it does.
#include "cortex.h"
#include "it_state.h"

namespace sim::emulated {

std::uint32_t Cortex::itStateInBlock(std::uint32_t pc) {
  // Within a block Unicorn's xPSR keeps the IT state the block started with.
  std::uint32_t state = itFromXpsr(reg(UC_ARM_REG_XPSR));
  for (std::size_t i = 0; i < block_->count && block_->starts[i] < pc; ++i) {
    if ((markAt(block_->starts[i]).flags & Mark::it) != 0) {
      std::uint16_t half = 0;
      (void)uc_mem_read(uc_, block_->starts[i], &half, sizeof half);
      state = half & 0xFFu;
    } else {
      state = itAdvance(state);
    }
  }
  return (state & 0xFu) != 0 ? state : 0u;
}

void Cortex::faultAtAccess(std::uint32_t pc) {
  if (precise_ || block_ == nullptr)
    return;
  if (const std::uint32_t state = itStateInBlock(pc); state != 0)
    setReg(UC_ARM_REG_XPSR, (reg(UC_ARM_REG_XPSR) & ~kEpsrIt) | itBits(state));
  closeBlock(pc, false);
  (void)check(pc);
}

void Cortex::leaveAfterStore() {
  if (precise_ || block_ == nullptr || siteCursor_ >= block_->sites.size())
    return;
  const Site& site = block_->sites[siteCursor_];
  // A multiple goes on to its next word first.
  if (!site.store || siteUsed_ < site.span)
    return;
  const std::uint32_t pc = block_->starts[site.instruction];
  const std::uint32_t next =
      site.instruction + 1 < block_->count ? block_->starts[site.instruction + 1] : block_->end;
  if (site.writeback) {
    std::uint32_t base = reg(site.base);
    if (site.multiple)
      base = site.descending ? base - site.span : base + site.span;
    else
      base += static_cast<std::uint32_t>(site.offset) +
              (site.index >= 0 ? reg(site.index) << site.shift : 0u);
    setReg(site.base, base);
  }
  if (const std::uint32_t state = itStateInBlock(pc); state != 0)
    setReg(UC_ARM_REG_XPSR, (reg(UC_ARM_REG_XPSR) & ~kEpsrIt) | itBits(itAdvance(state)));
  closeBlock(next, false);
  // What is due is taken at once; if nothing is, the block goes on from the next instruction,
  // as a block of its own that the core can stop inside.
  if (!check(next))
    setReg(UC_ARM_REG_PC, next | 1u);
}

}  // namespace sim::emulated
