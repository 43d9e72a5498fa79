// The run loop: Unicorn runs until something stops it (a halt for gdb, a fault, an exception
// that is due), and between two instructions the core does what is due.
#include "cortex.h"

namespace sim::emulated {

namespace {

// The address emulation never stops at (no Thumb instruction sits at an odd address).
constexpr std::uint64_t kNowhere = 0xFFFFFFFFu;

}  // namespace

void Cortex::run() {
  reset();
  board_.restart();  // the session's clock starts with the core, whatever came before
  if (debugger_)
    halt("S05", false);  // gdb asks why when it connects
  for (;;) {
    const std::uint32_t pc = reg(UC_ARM_REG_PC);
    const uc_err err = uc_emu_start(uc_, pc | 1u, kNowhere, 0, 0);
    if (haltFor_) {
      const std::string reason = *haltFor_;
      haltFor_.reset();
      halt(reason, true);
      continue;
    }
    if (err != UC_ERR_OK && !pendingFault_) {
      stop(StopKind::notModelled,
           std::string("the emulated core cannot go on: ") + uc_strerror(err));
    }
    // A fault stopped the emulation where it happened: its hard fault entry comes now.
    check(reg(UC_ARM_REG_PC));
  }
}

// Between two instructions: the chip catches up, the session gets its turn, and whatever
// exception can preempt now is taken before the instruction at `pc`.
bool Cortex::check(std::uint32_t pc) {
  syncChip();
  // gdb's Ctrl-C: the core halts before its next instruction.
  if (debugger_ && board_.attention() && debugger_->interruptRequested()) {
    haltNext_ = "S02";
    checkAt_ = cycles_;
  }
  if (coreTime() >= board_.syncAt()) {
    board_.sync();
    rebase();
  }
  const bool masked = primask();
  if (board_.over(masked))
    board_.end(0, "");
  bool entered = false;
  if (const unsigned exception = chip_.exceptions.next(masked); exception != 0) {
    const bool faulted = exception == kHardFault && pendingFault_;
    enterException(exception, faulted ? pendingFault_->pc : pc);
    if (faulted) {
      takenFault_ = pendingFault_;
      pendingFault_.reset();
    }
    entered = true;
  }
  scheduleCheck();
  return entered;
}

}  // namespace sim::emulated
