// Exception entry and return as ARMv7-M defines them (B1.5.6 to B1.5.8), on the emulated core's
// registers: the frame on the stack in use, its alignment, the floating-point frame reserved and
// filled lazily, EXC_RETURN and the checks of a return, late arrival and tail-chaining. Which
// exception is taken, and whether a fault escalates, the chip decides.
#include <cstdio>

#include "chip/text.h"
#include "cores/costs.h"
#include "cortex.h"
#include "fault_status.h"
#include "it_state.h"

namespace sim::emulated {

namespace {

constexpr std::uint32_t kStackAlignFlag = 1u << 9;  // in the stacked xPSR: a word was skipped
constexpr std::uint32_t kBasicFrame = 0x20;         // r0-r3, r12, lr, return address, xPSR
constexpr std::uint32_t kExtendedFrame = 0x68;      // plus s0-s15, FPSCR and a reserved word
// EXC_RETURN: bit 4 clear for a floating-point frame, bit 3 set to return to thread mode, bit 2
// set for the process stack.
constexpr std::uint32_t kReturnNoFp = 1u << 4, kReturnThread = 1u << 3, kReturnProcess = 1u << 2;
constexpr std::uint32_t kExcReturnBase = 0xFFFFFFE1u;

// FPCCR's state of a lazily saved frame.
constexpr std::uint32_t kLspact = 1u << 0, kUser = 1u << 1, kThread = 1u << 3, kHfRdy = 1u << 4,
                        kMmRdy = 1u << 5, kBfRdy = 1u << 6;

bool inSram(std::uint32_t address, std::uint32_t size) {
  return address >= kSramStart && address - kSramStart <= kSramSize - size;
}

}  // namespace

std::optional<std::uint32_t> Cortex::vectorOf(unsigned exception) {
  std::uint32_t vector = 0;
  const std::uint32_t at = chip_.vectorTableAddress() + exception * 4;
  if (uc_mem_read(uc_, at, &vector, sizeof vector) != UC_ERR_OK)
    return std::nullopt;
  return vector;
}

// PushStack: the frame goes on the stack in use, 8-byte aligned when the FP frame is pushed or
// CCR.STKALIGN asks; `excReturn` gets the value LR takes, `frame` where it went. False when the
// frame could not be written (a derived bus fault, STKERR).
bool Cortex::pushFrame(std::uint32_t returnAddress, std::uint32_t& excReturn,
                       std::uint32_t& frame) {
  const std::uint32_t ctl = control();
  const bool fp = (ctl & kFpca) != 0;
  const bool thread = !inHandler();
  const bool process = thread && (ctl & kSpsel) != 0;
  const std::uint32_t sp = special(process ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
  const std::uint32_t size = fp ? kExtendedFrame : kBasicFrame;
  const bool forceAlign = fp || chip_.core.stackAlign();
  const bool realigned = forceAlign && (sp & 4u) != 0;
  frame = (sp - size) & (forceAlign ? ~7u : ~3u);
  std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  xpsr = (xpsr & ~kStackAlignFlag) | (realigned ? kStackAlignFlag : 0u);

  std::uint32_t words[kExtendedFrame / 4] = {};
  words[0] = reg(UC_ARM_REG_R0);
  words[1] = reg(UC_ARM_REG_R1);
  words[2] = reg(UC_ARM_REG_R2);
  words[3] = reg(UC_ARM_REG_R3);
  words[4] = reg(UC_ARM_REG_R12);
  words[5] = reg(UC_ARM_REG_LR);
  words[6] = returnAddress & ~1u;
  words[7] = xpsr;
  const bool lazy = fp && chip_.fpu.lazyStacking();
  if (fp && !lazy) {
    for (int i = 0; i < 16; ++i)
      words[8 + i] = reg(UC_ARM_REG_S0 + i);
    words[24] = reg(UC_ARM_REG_FPSCR);
  }
  // The reserved FP space is left as it is until the handler first uses the FPU.
  const std::uint32_t written = lazy ? kBasicFrame : size;
  const bool stacked = inSram(frame, size) && uc_mem_write(uc_, frame, words, written) == UC_ERR_OK;
  if (lazy) {
    const Masks m = masks();
    const int running = chip_.exceptions.executionPriority(m);
    std::uint32_t state = kLspact | (thread ? kThread : 0u) |
                          (thread && (ctl & kNPriv) != 0 ? kUser : 0u) |
                          (running > -1 ? kHfRdy : 0u);
    if (chip_.exceptions.handlerEnabled(kMemManage) && chip_.exceptions.preempts(kMemManage, m))
      state |= kMmRdy;
    if (chip_.exceptions.handlerEnabled(kBusFault) && chip_.exceptions.preempts(kBusFault, m))
      state |= kBfRdy;
    chip_.fpu.reserve(state, frame + kBasicFrame);
  }
  excReturn = kExcReturnBase | (fp ? 0u : kReturnNoFp) |
              (thread ? kReturnThread | (process ? kReturnProcess : 0u) : 0u);
  setSpecial(process ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, frame);
  return stacked;
}

void Cortex::exceptionBoundary() {
  monitorOpen_ = false;
  eventRegister_ = true;
  forgetWatch();
}

// ExceptionTaken: the handler of `exception` starts, in handler mode on the main stack, with a new
// floating-point context, LR holding `excReturn`.
void Cortex::takeException(unsigned exception, std::uint32_t excReturn) {
  std::optional<std::uint32_t> vector = vectorOf(exception);
  if (!vector) {
    // A vector that cannot be read is a hard fault of its own (HFSR.VECTTBL), taken from the same
    // frame; the hard fault's own vector failing too is the end.
    if (exception == kHardFault || chip_.exceptions.executionPriority(masks()) <= -1)
      lockup("the vector of exception " + std::to_string(exception) + " cannot be read");
    chip_.scb.recordHardFault(kVecttbl);
    exception = kHardFault;
    vector = vectorOf(kHardFault);
    if (!vector)
      lockup("the hard fault's vector cannot be read");
  }
  const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  // A vector without the Thumb bit starts the handler in a state it cannot run: its first
  // instruction raises INVSTATE.
  const std::uint32_t thumb = (*vector & 1u) != 0 ? kThumbState : 0u;
  setReg(UC_ARM_REG_XPSR,
         (xpsr & ~(kIpsr | kEpsrIt | kThumbState | kStackAlignFlag)) | thumb | exception);
  setControl(control() & kNPriv);
  setReg(UC_ARM_REG_LR, excReturn);
  // Unicorn takes the Thumb state from bit 0 of what is written to the PC.
  setReg(UC_ARM_REG_PC, *vector);
  itStart_ = itEnd_ = 0;
  enteredPending_ = exception;
  exceptionBoundary();
}

void Cortex::enterException(unsigned exception, std::uint32_t returnAddress) {
  std::uint32_t excReturn = 0, frame = 0;
  const bool stacked = pushFrame(returnAddress, excReturn, frame);
  chip_.exceptionEntered(exception);
  deepestNesting_ = std::max(deepestNesting_, chip_.exceptions.depth());
  cycles_ += cores::kEntryClocks;
  syncChip();
  // Late arrival: something of higher priority became pending while the frame was stacked; it
  // takes this entry over, from the same frame, and the first one waits.
  const Masks m = masks();
  if (const unsigned later = chip_.exceptions.next(m); later != 0) {
    chip_.exceptions.yieldEntry(exception, later);
    chip_.event("enter " + std::to_string(later) + " (late arrival; " + std::to_string(exception) +
                " stays pending)");
    exception = later;
  }
  takeException(exception, excReturn);
  if (exception >= kHardFault && exception <= kUsageFault)
    faultFrame_ = frame;
  if (!stacked) {
    // The frame went nowhere: a derived bus fault, taken before the handler's first instruction.
    raiseFault(kBusFault, kStkerr, std::nullopt,
               "the exception frame of exception " + std::to_string(exception) +
                   " could not be stacked at " + hex8(frame) +
                   (frame < kSramStart && kSramStart - frame <= 0x10000u
                        ? ", below the stack's start: a stack overflow"
                        : ""),
               reg(UC_ARM_REG_PC));
  }
}

// PopStack: the frame back into the registers, the stack pointer past it and its alignment word.
// False when it could not be read (a derived bus fault, UNSTKERR).
bool Cortex::popFrame(std::uint32_t excReturn) {
  const bool fp = (excReturn & kReturnNoFp) == 0;
  const bool process = (excReturn & kReturnProcess) != 0 && (excReturn & kReturnThread) != 0;
  const std::uint32_t frame = special(process ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
  const std::uint32_t size = fp ? kExtendedFrame : kBasicFrame;
  std::uint32_t words[kExtendedFrame / 4] = {};
  if (!inSram(frame, size) || uc_mem_read(uc_, frame, words, size) != UC_ERR_OK)
    return false;
  setReg(UC_ARM_REG_R0, words[0]);
  setReg(UC_ARM_REG_R1, words[1]);
  setReg(UC_ARM_REG_R2, words[2]);
  setReg(UC_ARM_REG_R3, words[3]);
  setReg(UC_ARM_REG_R12, words[4]);
  setReg(UC_ARM_REG_LR, words[5]);
  if (fp) {
    if (chip_.fpu.lazyActive()) {
      // The handler never used the FPU: the registers still hold the interrupted context.
      chip_.fpu.lazyDone();
    } else {
      for (int i = 0; i < 16; ++i)
        setReg(UC_ARM_REG_S0 + i, words[8 + i]);
      setReg(UC_ARM_REG_FPSCR, words[24]);
    }
  }
  const std::uint32_t xpsr = words[7];
  const bool forceAlign = fp || chip_.core.stackAlign();
  const std::uint32_t after =
      frame + size + (forceAlign && (xpsr & kStackAlignFlag) != 0 ? 4u : 0u);
  setSpecial(process ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, after);
  // The mode and stack the frame goes back to: writing IPSR last makes the switch at once.
  const std::uint32_t ctl = control() & kNPriv;
  setControl(ctl | (fp ? kFpca : 0u) | (process ? kSpsel : 0u));
  setReg(UC_ARM_REG_XPSR, xpsr & ~kStackAlignFlag);
  // The Thumb state is the stacked xPSR's, which Unicorn takes from bit 0 of the PC written.
  setReg(UC_ARM_REG_PC, (words[6] & ~1u) | ((xpsr & kThumbState) != 0 ? 1u : 0u));
  return true;
}

// ExceptionReturn: a branch to an EXC_RETURN value in handler mode.
void Cortex::exceptionReturn(std::uint32_t excReturn) {
  const unsigned exception = chip_.exceptions.active();
  const unsigned nested = chip_.exceptions.depth();
  returnedPending_ = exception;
  const std::uint32_t kind = excReturn & 0xFu;
  syncChip();
  // What the part refuses is an INVPC usage fault, taken from the same frame with LR as given.
  const auto invalid = [&](const std::string& why) {
    chip_.exceptionReturned(exception);
    if (exception != kNmi)
      setSpecial(UC_ARM_REG_FAULTMASK, 0);
    chip_.scb.recordFault(kInvpc, std::nullopt, std::nullopt);
    const Exceptions::Raised raised = chip_.exceptions.raise(kUsageFault, masks());
    if (raised.taken == 0)
      lockup("exception return with " + hex8(excReturn) + ": " + why);
    if (raised.escalated)
      chip_.scb.recordHardFault(kForced);
    chip_.exceptionEntered(raised.taken);
    takenFault_ =
        Fault{StopKind::violation, "exception return with " + hex8(excReturn) + " from exception " +
                                       std::to_string(exception) + ": " + why + " (INVPC)"};
    takeException(raised.taken, excReturn | 0xF0000000u);
    cycles_ += cores::kTailChainClocks;
  };
  if ((excReturn & 0x0FFFFFE0u) != 0x0FFFFFE0u || (kind != 0x1 && kind != 0x9 && kind != 0xD))
    return invalid("not a value EXC_RETURN may take");
  const bool toThread = kind != 0x1;
  if (toThread && nested != 1 && !chip_.core.nonBaseThread())
    return invalid("a return to thread mode with " + std::to_string(nested) + " exceptions active");

  chip_.exceptionReturned(exception);
  // Returning clears FAULTMASK, except from NMI.
  if (exception != kNmi)
    setSpecial(UC_ARM_REG_FAULTMASK, 0);
  exceptionBoundary();
  checkSoon();

  // Tail-chaining: what can preempt the context being returned to is entered at once, from the
  // frame already on the stack.
  const unsigned next = chip_.exceptions.next(masks());
  const bool sleepOnExit = toThread && nested == 1 && chip_.core.sleepOnExit();
  if (next != 0 || sleepOnExit) {
    if (next == 0)
      sleep(false);  // sleep-on-exit: the frame stays for the next handler
    if (const unsigned woken = chip_.exceptions.next(masks()); woken != 0) {
      if ((excReturn & kReturnNoFp) == 0 && !chip_.fpu.lazyActive()) {
        // The handler saved the context it interrupted into the frame and may have changed the
        // registers since: they come back, and the frame is the lazy one again.
        std::uint32_t words[16] = {};
        if (uc_mem_read(uc_, chip_.fpu.fpcar(), words, sizeof words) == UC_ERR_OK) {
          for (int i = 0; i < 16; ++i)
            setReg(UC_ARM_REG_S0 + i, words[i]);
        }
        chip_.fpu.reserve(chip_.fpu.fpccr() | kLspact, chip_.fpu.fpcar());
      }
      chip_.exceptionEntered(woken);
      takeException(woken, excReturn);
      cycles_ += cores::kTailChainClocks;
      return;
    }
  }

  if (!popFrame(excReturn)) {
    raiseFault(kBusFault, kUnstkerr, std::nullopt, "the exception frame could not be unstacked",
               reg(UC_ARM_REG_PC));
    return;
  }
  // The popped xPSR must agree with the mode returned to.
  const unsigned ipsr = reg(UC_ARM_REG_XPSR) & kIpsr;
  if (toThread != (ipsr == 0)) {
    std::uint32_t again = 0, frame = 0;
    (void)pushFrame(reg(UC_ARM_REG_PC), again, frame);
    chip_.scb.recordFault(kInvpc, std::nullopt, std::nullopt);
    const Exceptions::Raised raised = chip_.exceptions.raise(kUsageFault, masks());
    if (raised.taken == 0)
      lockup("exception return to a frame whose IPSR does not match the mode");
    if (raised.escalated)
      chip_.scb.recordHardFault(kForced);
    chip_.exceptionEntered(raised.taken);
    takeException(raised.taken, excReturn | 0xF0000000u);
    return;
  }
  cycles_ += cores::kReturnClocks;
}

}  // namespace sim::emulated
