// The floating-point unit as the architecture runs it (ExecuteFPCheck): an FP instruction needs
// the coprocessor access CPACR grants (else NOCP); saves the context a lazily stacked frame
// reserved room for; and a new context (CONTROL.FPCA clear, with FPCCR.ASPEN) takes FPSCR's
// rounding and modes from FPDSCR and sets FPCA. Unicorn runs FP instructions whatever CPACR says
// and sets CONTROL's FP bits its own way, so the core looks before and puts right after.
#include "chip/text.h"
#include "cortex.h"
#include "fault_status.h"

namespace sim::emulated {

namespace {

// FPSCR's AHP, DN, FZ and RMode, which a new context takes from FPDSCR.
constexpr std::uint32_t kFpscrDefaults = 0x07C00000u;

}  // namespace

bool Cortex::beforeFpInstruction(std::uint32_t pc) {
  // Coprocessors 10 and 11 together (CPACR bits 23:20); 01 grants privileged code only.
  const std::uint32_t access = (chip_.fpu.cpacr() >> 20) & 3u;
  const bool privileged = this->privileged();
  if (access == 0 || access == 2 || (access == 1 && !privileged)) {
    if (insideItBlock(pc))
      faultInsideItBlock("a floating-point instruction without access to the FPU", pc);
    raiseFault(kUsageFault, kNocp, std::nullopt,
               "a floating-point instruction without access to the FPU (CPACR " +
                   hex8(chip_.fpu.cpacr()) + ")",
               pc);
    return check(pc);
  }
  if (chip_.fpu.lazyActive())
    preserveFpState();
  if (chip_.fpu.automaticState() && !fpca_) {
    // A new context: its rounding and modes from FPDSCR.
    const std::uint32_t fpscr = reg(UC_ARM_REG_FPSCR);
    setReg(UC_ARM_REG_FPSCR, (fpscr & ~kFpscrDefaults) | (chip_.fpu.fpdscr() & kFpscrDefaults));
    fpca_ = true;
  }
  settleFp_ = true;
  return false;
}

// Unicorn marks FP use in CONTROL with a bit 3 the part lacks.
void Cortex::afterFpInstruction() {
  setControl(control());
}

// The lazily stacked frame gets the context it reserved room for, before the FPU changes it.
void Cortex::preserveFpState() {
  std::uint32_t words[17] = {};
  for (int i = 0; i < 16; ++i)
    words[i] = reg(UC_ARM_REG_S0 + i);
  words[16] = reg(UC_ARM_REG_FPSCR);
  const std::uint32_t at = chip_.fpu.fpcar();
  if (uc_mem_write(uc_, at, words, sizeof words) != UC_ERR_OK)
    chip_.scb.recordFault(kLsperr, std::nullopt, std::nullopt);
  chip_.fpu.lazyDone();
}

}  // namespace sim::emulated
