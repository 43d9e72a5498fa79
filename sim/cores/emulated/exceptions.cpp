// Exception entry and return as ARMv7-M defines them, on the emulated core's registers.
#include <cstdio>

#include "chip/text.h"
#include "cores/costs.h"
#include "cortex.h"

namespace sim::emulated {

namespace {

constexpr std::uint32_t kStackAlignFlag = 1u << 9;  // in the stacked xPSR: 4 bytes inserted
constexpr std::uint32_t kFpActive = 1u << 2;        // CONTROL.FPCA
constexpr std::uint32_t kBasicFrame = 0x20;         // r0-r3, r12, lr, return address, xPSR
constexpr std::uint32_t kExtendedFrame = 0x68;      // plus s0-s15, FPSCR and a reserved word
constexpr std::uint32_t kIpsrMask = 0x1FFu;
constexpr std::uint32_t kEpsrIt = 0x0600FC00u;
// EXC_RETURN: bit 4 clear for a floating-point frame, bit 3 set to return to thread mode, bit 2
// set for the process stack.
constexpr std::uint32_t kReturnNoFp = 1u << 4, kReturnThread = 1u << 3;

}  // namespace

std::uint32_t Cortex::handlerOf(unsigned exception) {
  std::uint32_t vector = 0;
  const std::uint32_t at = chip_.vectorTableAddress() + exception * 4;
  if (uc_mem_read(uc_, at, &vector, sizeof vector) != UC_ERR_OK)
    stop(StopKind::busFault,
         "the vector of exception " + std::to_string(exception) + " cannot be fetched");
  return vector;
}

void Cortex::enterException(unsigned exception, std::uint32_t returnAddress) {
  const std::uint32_t handler = handlerOf(exception);
  if ((handler & 1u) == 0) {
    stop(StopKind::violation,
         "exception " + std::to_string(exception) + " is taken, but its vector table entry " +
             hex8(handler) +
             " lacks the Thumb bit (0 for a reserved entry): the part faults on the "
             "handler's first instruction");
  }
  const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
  const bool fp = (control & kFpActive) != 0;
  const std::uint32_t sp = reg(UC_ARM_REG_SP);
  const std::uint32_t frameSize = fp ? kExtendedFrame : kBasicFrame;
  std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  // The frame starts on an 8-byte boundary; when the stack pointer was not on one, a word is
  // skipped, and the stacked xPSR says so.
  std::uint32_t frame = sp - frameSize;
  if ((sp & 4u) != 0) {
    frame &= ~7u;
    xpsr |= kStackAlignFlag;
  } else {
    xpsr &= ~kStackAlignFlag;
  }
  if (frame < kSramStart || frame + frameSize > kSramStart + kSramSize) {
    stop(StopKind::busFault, std::string("stack overflow: the entry of exception ") +
                                 std::to_string(exception) + " would stack its frame at " +
                                 hex8(frame) +
                                 ", outside SRAM (the stack starts at its "
                                 "bottom)");
  }
  std::uint32_t words[kExtendedFrame / 4] = {};
  words[0] = reg(UC_ARM_REG_R0);
  words[1] = reg(UC_ARM_REG_R1);
  words[2] = reg(UC_ARM_REG_R2);
  words[3] = reg(UC_ARM_REG_R3);
  words[4] = reg(UC_ARM_REG_R12);
  words[5] = reg(UC_ARM_REG_LR);
  words[6] = returnAddress & ~1u;
  words[7] = xpsr;
  if (fp) {
    // Saved at once rather than lazily: the program cannot tell, and the frame is the same.
    for (int i = 0; i < 16; ++i)
      words[8 + i] = reg(UC_ARM_REG_S0 + i);
    words[24] = reg(UC_ARM_REG_FPSCR);
  }
  uc_mem_write(uc_, frame, words, frameSize);

  const bool fromThread = (xpsr & kIpsrMask) == 0;
  std::uint32_t excReturn = 0xFFFFFFE1u | (fromThread ? kReturnThread : 0u);
  if (!fp)
    excReturn |= kReturnNoFp;
  setReg(UC_ARM_REG_SP, frame);
  setReg(UC_ARM_REG_LR, excReturn);
  setReg(UC_ARM_REG_CONTROL, control & ~kFpActive);
  setReg(UC_ARM_REG_XPSR,
         ((xpsr & ~(kIpsrMask | kEpsrIt | kStackAlignFlag)) | kThumbState) | exception);
  setReg(UC_ARM_REG_PC, handler);
  chip_.exceptionEntered(exception);
  deepestNesting_ = std::max(deepestNesting_, chip_.exceptions.depth());
  cycles_ += cores::kEntryClocks;
  forgetWatch();
}

void Cortex::exceptionReturn(std::uint32_t excReturn) {
  const unsigned exception = chip_.exceptions.active();
  const std::uint32_t kind = excReturn & ~kReturnNoFp;
  if (exception == 0)
    stop(StopKind::violation, "a branch to an exception-return value outside a handler");
  if (kind == 0xFFFFFFEDu)
    stop(StopKind::notModelled, "a return to the process stack");
  // Only three values return; and the one for thread mode only from the last active exception,
  // the one for handler mode only onto another: anything else faults on the part.
  const bool toThread = kind == 0xFFFFFFE9u;
  if ((kind != 0xFFFFFFE1u && !toThread) || toThread != (chip_.exceptions.depth() == 1)) {
    stop(StopKind::violation, "exception return with " + hex8(excReturn) + " from exception " +
                                  std::to_string(exception) + " with " +
                                  std::to_string(chip_.exceptions.depth()) +
                                  " active: the part raises a usage fault (invalid PC load)");
  }
  syncChip();
  chip_.exceptionReturned(exception);
  forgetWatch();
  checkAt_ = std::min(checkAt_, cycles_ + 1);

  // Tail-chaining: an exception that can preempt what is being returned to is entered at once,
  // on the frame already on the stack.
  if (const unsigned next = chip_.exceptions.next(primask()); next != 0) {
    const std::uint32_t handler = handlerOf(next);
    if ((handler & 1u) != 0) {
      const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
      setReg(UC_ARM_REG_XPSR, (xpsr & ~kIpsrMask) | next);
      setReg(UC_ARM_REG_LR, excReturn);
      setReg(UC_ARM_REG_CONTROL, reg(UC_ARM_REG_CONTROL) & ~kFpActive);
      setReg(UC_ARM_REG_PC, handler);
      chip_.exceptionEntered(next);
      cycles_ += cores::kTailChainClocks;
      return;
    }
  }

  const bool fp = (excReturn & kReturnNoFp) == 0;
  const std::uint32_t frame = reg(UC_ARM_REG_SP);
  const std::uint32_t frameSize = fp ? kExtendedFrame : kBasicFrame;
  std::uint32_t words[kExtendedFrame / 4] = {};
  if (uc_mem_read(uc_, frame, words, frameSize) != UC_ERR_OK)
    stop(StopKind::busFault, "the exception frame cannot be unstacked");
  setReg(UC_ARM_REG_R0, words[0]);
  setReg(UC_ARM_REG_R1, words[1]);
  setReg(UC_ARM_REG_R2, words[2]);
  setReg(UC_ARM_REG_R3, words[3]);
  setReg(UC_ARM_REG_R12, words[4]);
  setReg(UC_ARM_REG_LR, words[5]);
  if (fp) {
    for (int i = 0; i < 16; ++i)
      setReg(UC_ARM_REG_S0 + i, words[8 + i]);
    setReg(UC_ARM_REG_FPSCR, words[24]);
  }
  const std::uint32_t xpsr = words[7];
  setReg(UC_ARM_REG_SP, frame + frameSize + ((xpsr & kStackAlignFlag) != 0 ? 4u : 0u));
  const std::uint32_t control = reg(UC_ARM_REG_CONTROL);
  setReg(UC_ARM_REG_CONTROL, fp ? (control | kFpActive) : (control & ~kFpActive));
  setReg(UC_ARM_REG_XPSR, (xpsr & ~kStackAlignFlag) | kThumbState);
  setReg(UC_ARM_REG_PC, words[6] | 1u);
  cycles_ += cores::kReturnClocks;
}

}  // namespace sim::emulated
