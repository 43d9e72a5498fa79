// The run loop: Unicorn runs until something stops it (a halt for gdb, a fault, an exception
// that is due, a hint it leaves to the core), and between two instructions the core does what is
// due.
#include "cortex.h"
#include "fault_status.h"

namespace sim::emulated {

void Cortex::run() {
  reset(true);
  board_.restart();  // the session's clock starts with the core, whatever came before
  if (debugger_)
    halt("S05", false);  // gdb asks why when it connects
  for (;;) {
    // Unicorn takes the Thumb state from bit 0 of where it starts: the core's own, which a vector
    // or a branch without the Thumb bit clears.
    const std::uint32_t pc = reg(UC_ARM_REG_PC);
    const std::uint32_t thumb = (reg(UC_ARM_REG_XPSR) & kThumbState) != 0 ? 1u : 0u;
    lastHint_ = 0;
    const uc_err err = uc_emu_start(uc_, pc | thumb, 0, 0, 0);
    const std::uint32_t now = reg(UC_ARM_REG_PC);
    // Without a code hook Unicorn stops only between blocks, or where an instruction faulted.
    closeBlock(now, err == UC_ERR_OK && !precise_);
    if (tempExit_ != 0 && now == tempExit_) {
      // Stopped where a chip event is due inside a block: the block is translated afresh without
      // the stop, and the event is looked at before the instruction here.
      clearTemporaryExit();
      check(now);
      continue;
    }
    if (haltFor_) {
      const std::string reason = *haltFor_;
      haltFor_.reset();
      halt(reason, true);
      continue;
    }
    // WFI, WFE and YIELD end the block they are in, where Unicorn stops after them.
    const std::uint32_t hint = lastHint_;
    if (storeAbandoned_) {
      // Unicorn gave up a store to nothing; on the part the write buffer took it and the core went
      // on (the bus fault comes back imprecise).
      storeAbandoned_ = false;
      const std::uint8_t size = markAt(lastPc_).size;
      setReg(UC_ARM_REG_PC, (lastPc_ + (size != 0 ? size : 2)) | 1u);
    } else if ((hint & (Mark::wfi | Mark::wfe)) != 0 &&
               (err == UC_ERR_OK || err == UC_ERR_INSN_INVALID)) {
      // WFI halts Unicorn, WFE stops it as an instruction it does not take: the core sleeps here.
      if (err == UC_ERR_INSN_INVALID)
        ++cycles_;
      sleep((hint & Mark::wfe) != 0);
    } else if ((hint & Mark::yield) != 0 && err == UC_ERR_INSN_INVALID) {
      ++cycles_;  // a hint for other threads of execution; there are none
    } else if (err == UC_ERR_OK && (markAt(now).flags & Mark::runByCore) != 0 &&
               (!precise_ || (markAt(now).flags & Mark::inIt) != 0)) {
      // Unicorn stopped at an instruction the core runs itself (looking at every instruction,
      // only those of IT blocks are left to here: engine.cpp).
      if (runByCore(now, markAt(now)))
        continue;
    } else if (err == UC_ERR_INSN_INVALID) {
      if ((reg(UC_ARM_REG_XPSR) & kThumbState) == 0)
        raiseFault(kUsageFault, kInvstate, std::nullopt,
                   "an instruction run without the Thumb bit set (EPSR.T clear)", now);
      else
        raiseFault(kUsageFault, kUndefinstr, std::nullopt, "an undefined instruction", now);
    } else if (err != UC_ERR_OK && !faultReturn_ && !takenFault_) {
      stop(StopKind::notModelled,
           std::string("the emulated core cannot go on: ") + uc_strerror(err));
    }
    check(reg(UC_ARM_REG_PC));
  }
}

// AIRCR.SYSRESETREQ: the chip's blocks and the core start over; SRAM keeps what it holds.
void Cortex::systemReset(std::uint32_t pc) {
  closeBlock(pc, false);
  chip_.systemReset();
  reset(false);
  scheduleCheck();
}

// Between two instructions: the chip catches up, the session gets its turn, and whatever
// exception can preempt now is taken before the instruction at `pc`.
bool Cortex::check(std::uint32_t pc) {
  syncChip();
  if (resetDue_) {
    resetDue_ = false;
    systemReset(pc);
    return true;
  }
  // gdb's Ctrl-C: the core halts before its next instruction.
  if (debugger_ && board_.attention() && debugger_->interruptRequested()) {
    haltNext_ = "S02";
    checkAt_ = cycles_;
  }
  if (coreTime() >= board_.syncAt()) {
    board_.sync();
    rebase();
  }
  const Masks m = masks();
  if (board_.over(m))
    board_.end(0, "");
  bool entered = false;
  if (const unsigned exception = chip_.exceptions.next(m); exception != 0) {
    // A synchronous fault returns to the instruction that caused it.
    const std::uint32_t returnAddress = faultReturn_.value_or(pc);
    faultReturn_.reset();
    closeBlock(pc, false);
    enterException(exception, returnAddress);
    entered = true;
  }
  scheduleCheck();
  return entered;
}

}  // namespace sim::emulated
