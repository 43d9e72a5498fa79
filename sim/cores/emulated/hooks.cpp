// What Unicorn reports as the core runs: each instruction and block, SRAM writes, accesses to
// nothing, and the exceptions the core raises itself; and what the core does before an
// instruction Unicorn would run differently from the part (code_marks.h).
#include <cstring>

#include "chip/text.h"
#include "cortex.h"
#include "fault_status.h"
#include "it_state.h"

namespace sim::emulated {

const Mark& Cortex::markAt(std::uint32_t pc) {
  if (pc < kFlashSize)
    return marks_.at(pc);
  Mark& mark = outsideFlash_;
  // Code outside flash (SRAM) may change under the core: decoded as it is reached.
  std::uint8_t bytes[4] = {};
  if (uc_mem_read(uc_, pc, bytes, sizeof bytes) != UC_ERR_OK &&
      uc_mem_read(uc_, pc, bytes, 2) != UC_ERR_OK) {
    mark = Mark{};
    return mark;
  }
  mark = marks_.decode(pc, bytes, sizeof bytes);
  if ((mark.flags & Mark::it) != 0) {
    std::uint32_t next = pc + mark.size;
    for (unsigned i = 0; i < mark.itCount; ++i) {
      std::uint8_t following[4] = {};
      (void)uc_mem_read(uc_, next, following, sizeof following);
      const Mark m = marks_.decode(next, following, sizeof following);
      next += m.size != 0 ? m.size : 2;
    }
    mark.itEnd = next;
  }
  return mark;
}

// The block under way ended: it ran to its end (`ranToEnd`, or when the core goes on at `next`
// outside it), and branched when `next` is not the address after it; or it stopped before `next`
// within it. A block that branches to its own start is seen only by the first. (Inline in the
// block hook, which runs for every block; closeBlock for the other callers.)
[[gnu::always_inline]] inline void Cortex::closeBlockInline(std::uint32_t next, bool ranToEnd) {
  if (block_ == nullptr)
    return;
  std::size_t ran = block_->count;
  if (!ranToEnd && next >= block_->address && next < block_->end) {
    ran = block_->indexOf(next);
    cycles_ = std::max(cycles_, blockStart_ + block_->before[ran]);
  } else {
    ranToEnd = true;
    const bool branched = next != block_->end || branchedToNext();
    cycles_ =
        std::max(cycles_, blockStart_ + block_->total + (branched ? block_->branchClocks : 0u));
    lastHint_ = block_->lastFlags & (Mark::wfi | Mark::wfe | Mark::yield);
  }
  instructions_ += ran;
  if (!observers_.empty())
    observeBlockEnd(ran, ranToEnd);
  block_ = nullptr;
}

void Cortex::openBlock(std::uint32_t address, std::uint32_t size) {
  const auto markOf = [this](std::uint32_t pc) -> const Mark& { return markAt(pc); };
  if (address < kFlashSize) {
    // Unicorn stops before an instruction the core runs itself (engine.cpp): the block ends there.
    block_ = &blocks_.at(address, size, markOf, precise_ ? 0u : std::uint32_t{Mark::runByCore});
  } else {
    // Code outside flash may change under the core: its clocks are counted afresh.
    outsideBlock_ = blockClocks(address, size, markOf);
    block_ = &outsideBlock_;
  }
  blockStart_ = cycles_;
  passWritten_ |= block_->writes;
  passReadRegisters_ |= block_->reads;
  passLoads_ += block_->loads;
  passStores_ += block_->stores;
  siteCursor_ = 0;
  siteUsed_ = 0;
  lastPc_ = address;
  if (!observers_.empty())
    observeBlockStart();
}

// Each block Unicorn is about to run: the one before it has run to its end (plus its branch, if
// it branched), this one starts now; what is due is taken before it.
void Cortex::blockHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto at = static_cast<std::uint32_t>(address);
  core.closeBlockInline(at, true);
  // Unicorn fetches from the chip's ranges like any memory; the part never executes there.
  if (executeNever(at)) {
    core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                    "an instruction fetch from " + hex8(at) + ", where the part never executes",
                    at);
    (void)core.check(at);
    uc_emu_stop(uc);
    return;
  }
  if (core.cycles_ >= core.checkAt_ && !core.precise_ && core.check(at)) {
    // An exception entry moved the PC: this block does not run now.
    uc_emu_stop(uc);
    return;
  }
  core.openBlock(at, size);
  // Floating point needs a look before each FP instruction, and code outside flash has no stops
  // for what the core runs itself: from the first such block on, the core looks at every
  // instruction, and the block runs again under the code hook.
  const std::uint32_t needsLook = Mark::fp | (at >= kFlashSize ? Mark::runByCore : 0u);
  if (!core.precise_ && (core.block_->flags & needsLook) != 0) {
    core.block_ = nullptr;
    core.lookAtEveryInstruction();
    core.stopBefore(at);
    return;
  }
  if (!core.precise_ && core.checkAt_ < core.blockStart_ + core.block_->total &&
      core.stopInsideBlock())
    return;
  // A wait that skipped to its event: on the part the exception that event makes due is taken
  // from inside the wait, not after one more pass of it.
  if (core.watchBlock(at) && !core.precise_ && core.cycles_ >= core.checkAt_ && core.check(at))
    uc_emu_stop(uc);
}

// Before an instruction of flash the core runs itself, outside an IT block (engine.cpp): the
// block ends here, and the run loop runs it.
void Cortex::stopHook(uc_engine* uc, std::uint64_t address, std::uint32_t, void* self) {
  static_cast<Cortex*>(self)->closeBlock(static_cast<std::uint32_t>(address), false);
  uc_emu_stop(uc);
}

// The chip's next event comes while the block about to run is under way, and it may make an
// exception due: on the part it is taken at that instruction, not at the block's end. The block
// is translated again to stop there; it is done before it runs.
bool Cortex::stopInsideBlock() {
  if (block_->count < 2 || !chip_.nextEventMayInterrupt(masks()))
    return false;
  const std::uint64_t due = clockOf(chip_.nextEvent()) - blockStart_;
  std::size_t i = 1;
  while (i < block_->count && block_->before[i] < due)
    ++i;
  if (i >= block_->count || due == 0)
    return false;
  tempExit_ = block_->starts[i];
  tempExitBlock_ = block_->address;
  setExits();
  uc_ctl_remove_cache(uc_, block_->address, block_->end);
  block_ = nullptr;
  stopBefore(tempExitBlock_);
  return true;
}

// A block hook that stops the block before it runs: Unicorn gives the block up, but once any code
// hook is installed (engine.cpp's stops) it no longer puts the PC back at the block's start, and
// the PC can name an earlier block: the core sets it.
void Cortex::stopBefore(std::uint32_t pc) {
  const std::uint32_t value = pc | ((reg(UC_ARM_REG_XPSR) & kThumbState) != 0 ? 1u : 0u);
  uc_reg_write(uc_, UC_ARM_REG_PC, &value);
  uc_emu_stop(uc_);
}

void Cortex::clearTemporaryExit() {
  const std::uint32_t from = tempExitBlock_, to = tempExit_;
  tempExit_ = tempExitBlock_ = 0;
  setExits();
  // What was translated to stop there must not stop there again.
  uc_ctl_remove_cache(uc_, from, to + 1);
}

void Cortex::closeBlock(std::uint32_t next, bool ranToEnd) {
  closeBlockInline(next, ranToEnd);
}

// The block went on at the address after it: by falling through, or by a branch taken to there,
// which costs its refill all the same.
bool Cortex::branchedToNext() {
  const BlockClocks& b = *block_;
  if (b.lastBranch == Mark::Branch::always)
    return true;
  if (b.lastBranch != Mark::Branch::maybe || b.lastTarget != b.end)
    return false;
  if (b.lastTested >= 0)
    return (reg(b.lastTested) != 0) == b.lastOnNonZero;
  return conditionPasses(b.lastCondition, reg(UC_ARM_REG_XPSR));
}

// The blocks' clocks go with the code they were counted from; the block under way keeps its own.
void Cortex::forgetBlocks() {
  if (block_ != nullptr && block_ != &outsideBlock_) {
    outsideBlock_ = *block_;
    block_ = &outsideBlock_;
  }
  blocks_.clear();
}

// Where the block under way is at `pc`: the clocks of the instructions before it have passed.
void Cortex::clockTo(std::uint32_t pc) {
  if (block_ != nullptr && pc >= block_->address && pc < block_->end)
    cycles_ = std::max(cycles_, blockStart_ + block_->clocksBefore(pc));
}

// Before each instruction, when the core must look at every one (a debugger is attached, the
// image uses the FPU, or a trap of CCR is on). Between the instructions of an IT block nothing may
// come: no exception and no halt, or the block's conditions would be lost.
void Cortex::codeHook(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto pc = static_cast<std::uint32_t>(address);
  core.clockTo(pc);
  if (core.settleFp_)
    core.settle();
  if (!core.insideItBlock(pc)) {
    core.itStart_ = core.itEnd_ = 0;
    if (core.debugger_ && core.debugStop(pc))
      return;
    if (core.cycles_ >= core.checkAt_ && core.check(pc))
      return;
  }
  const Mark& mark = core.markAt(pc);
  if (mark.flags != 0 && core.beforeInstruction(pc, mark))
    return;
  core.lastPc_ = pc;
}

// What the last FP instruction left to put right, at the next boundary: Unicorn marks FP use in
// CONTROL its own way.
void Cortex::settle() {
  settleFp_ = false;
  afterFpInstruction();
}

// Inside an IT block Unicorn runs an instruction whose condition passes even when the code hook
// before it took an exception instead (and it calls no hook before one whose condition fails):
// the core cannot hold it back to fault there, so the run stops rather than go on wrongly.
void Cortex::faultInsideItBlock(const std::string& what, std::uint32_t pc) {
  lastPc_ = pc;
  stop(StopKind::notModelled, what +
                                  " inside an IT block: the emulated core cannot take a fault "
                                  "before an instruction there");
}

bool Cortex::beforeInstruction(std::uint32_t pc, const Mark& mark) {
  const std::uint32_t f = mark.flags;
  if ((f & Mark::runByCore) != 0) {
    itStart_ = itEnd_ = 0;
    closeBlock(pc, false);
    return runByCore(pc, mark);
  }
  const auto fault = [&](unsigned exception, std::uint32_t status, const std::string& what) {
    if (insideItBlock(pc))
      faultInsideItBlock(what, pc);
    itStart_ = itEnd_ = 0;
    raiseFault(exception, status, std::nullopt, what, pc);
    return check(pc);
  };
  if ((f & Mark::it) != 0) {
    itStart_ = pc;
    itEnd_ = mark.itEnd;
  }
  if ((f & Mark::fp) != 0 && beforeFpInstruction(pc))
    return true;
  if ((f & Mark::alignTrap) != 0 && chip_.core.unalignTrap()) {
    std::uint32_t address = reg(mark.base);
    if (!mark.postIndexed)
      address += static_cast<std::uint32_t>(mark.offset);
    if (mark.index >= 0)
      address += reg(mark.index) << mark.shift;
    if (address % mark.alignment != 0) {
      return fault(kUsageFault, kUnaligned,
                   "an unaligned access to " + hex8(address) + " (" +
                       std::to_string(mark.alignment) + "-byte alignment required)");
    }
  }
  if ((f & Mark::divide) != 0 && chip_.core.divideTrap() && reg(mark.divisor) == 0)
    return fault(kUsageFault, kDivbyzero, "a division by zero (CCR.DIV_0_TRP)");
  return false;
}

void Cortex::ramWriteHook(uc_engine*, uc_mem_type, std::uint64_t address, int size,
                          std::int64_t value, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  core.passWrites_ = core.passWrites_ * 1000003u + (address ^ static_cast<std::uint64_t>(value));
  if (!core.watchpoints_.empty())
    core.watchAccess(static_cast<std::uint32_t>(address), size, true);
}

bool Cortex::invalidHook(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                         std::int64_t, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  const auto at = static_cast<std::uint32_t>(address);
  const bool isWrite = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const bool isFetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  if (isFetch) {
    core.lastPc_ = core.reg(UC_ARM_REG_PC);
    core.clockTo(core.lastPc_);
  } else {
    core.lastPc_ = core.accessSite(at, static_cast<unsigned>(size), isWrite);
  }
  if (isFetch && executeNever(at)) {
    core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                    "an instruction fetch from " + hex8(at) + ", where the part never executes",
                    at);
    return false;
  }
  std::string what = isFetch ? "instruction fetch from " : isWrite ? "write to " : "read of ";
  what += hex8(at);
  if (type == UC_MEM_WRITE_PROT)
    what += ": flash is not written by stores";
  else if (isWrite && at < kSramStart && kSramStart - at <= 0x10000u)
    what += ", below the stack's start (" + hex8(kSramStart) + "): a stack overflow";
  else
    what += ": nothing answers at that address on the part";
  // A load Unicorn gives up on cannot be given the 0 an ignored bus error leaves.
  if (!isFetch && !isWrite && core.busFaultIgnored())
    core.stop(StopKind::notModelled, what +
                                         ", with CCR.BFHFNMIGN set: a load past an ignored "
                                         "bus error to unmapped memory");
  core.busError(what, at,
                isFetch   ? Chip::BusAccess::fetch
                : isWrite ? Chip::BusAccess::write
                          : Chip::BusAccess::read);
  // A store the write buffer took is done as far as the core is concerned.
  if (isWrite)
    core.storeAbandoned_ = true;
  return false;
}

void Cortex::interruptHook(uc_engine* uc, std::uint32_t number, void* self) {
  auto& core = *static_cast<Cortex*>(self);
  core.closeBlock(core.reg(UC_ARM_REG_PC), false);
  // Unicorn's numbers for what the core raises itself.
  constexpr std::uint32_t kUndefined = 1, kSupervisorCall = 2, kPrefetchAbort = 3, kBreakpoint = 7,
                          kExceptionExit = 8, kNoCoprocessor = 17, kInvalidState = 18,
                          kUnalignedAccess = 22;
  // Unicorn leaves the PC at the instruction that raised it (after it, for SVC); a fetch that
  // cannot be made names no instruction.
  const std::uint32_t pc = core.reg(UC_ARM_REG_PC);
  if (number != kPrefetchAbort && number != kExceptionExit)
    core.lastPc_ = pc;
  switch (number) {
    case kExceptionExit:
      if (core.inHandler()) {
        core.exceptionReturn(pc | 1u);
        return;
      }
      // In thread mode it is only a branch, into a region the part never executes from.
      core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                      "a branch to " + hex8(pc | 1u) +
                          " in thread mode, where the part never "
                          "executes",
                      pc);
      break;
    case kSupervisorCall:
      // Taken after the SVC, which is its return address; one that cannot be taken escalates.
      core.raiseFault(kSvCall, 0, std::nullopt, "a supervisor call", pc);
      break;
    case kBreakpoint:
      if (core.debugger_) {
        core.haltFor_ = "S05";
        break;
      }
      // No debugger: the breakpoint is a debug event the hard fault takes.
      core.chip_.scb.recordHardFault(kDebugEvent);
      core.raiseFault(kHardFault, 0, std::nullopt,
                      "a breakpoint instruction (bkpt) with no debugger attached", core.lastPc_);
      break;
    case kUndefined:
      core.raiseFault(kUsageFault, kUndefinstr, std::nullopt, "an undefined instruction",
                      core.lastPc_);
      break;
    case kPrefetchAbort:
      // What Unicorn raises when it is to run code in a state an M-class core does not have.
      if ((core.reg(UC_ARM_REG_XPSR) & kThumbState) == 0) {
        core.raiseFault(kUsageFault, kInvstate, std::nullopt,
                        "an instruction run without the Thumb bit set (EPSR.T clear)", pc);
      } else if (executeNever(pc)) {
        core.raiseFault(kMemManage, kIaccviol, std::nullopt,
                        "an instruction fetch from " + hex8(pc) + ", where the part never executes",
                        pc);
      } else {
        core.busError("an instruction fetch from " + hex8(pc) + " that the core cannot make", pc,
                      Chip::BusAccess::fetch);
      }
      break;
    case kInvalidState:
      core.raiseFault(kUsageFault, kInvstate, std::nullopt,
                      "an instruction run without the Thumb bit set (EPSR.T clear)", pc);
      break;
    case kUnalignedAccess:
      core.raiseFault(kUsageFault, kUnaligned, std::nullopt, "an unaligned access", core.lastPc_);
      break;
    case kNoCoprocessor:
    default:
      core.stop(StopKind::notModelled, "exception " + std::to_string(number) +
                                           " of the emulated core, which it does "
                                           "not model");
  }
  uc_emu_stop(uc);
}

}  // namespace sim::emulated
