// The core's special registers as the privileged core sees them. Unicorn answers reads of MSP,
// PSP and the masks from unprivileged code with 0 and ignores its writes to them, as the
// architecture's MRS and MSR do; the core itself is privileged, so for an unprivileged thread it
// looks from handler mode for the moment of the access.
//
// CONTROL.FPCA is the core's own: Unicorn would open a new floating-point context by itself at an
// FP instruction with FPCA (or a bit 3 of its own) clear, from a default FPSCR of its own, so both
// stay set in Unicorn's; the core keeps the architectural FPCA, opens new contexts from the
// part's FPDSCR, and gives an MRS of CONTROL the value the part would.
#include "cortex.h"

namespace sim::emulated {

namespace {

// CONTROL: nPRIV and SPSEL in Unicorn's, FPCA the core's; Unicorn's FPCA and bit 3 kept set.
constexpr std::uint32_t kNPrivSpsel = kNPriv | kSpsel, kUnicornFpState = 0xCu;

}  // namespace

std::uint32_t Cortex::special(int id) {
  const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  if ((xpsr & kIpsr) != 0 || (reg(UC_ARM_REG_CONTROL) & kNPriv) == 0)
    return reg(id);
  setReg(UC_ARM_REG_XPSR, xpsr | 1u);
  const std::uint32_t value = reg(id);
  setReg(UC_ARM_REG_XPSR, xpsr);
  return value;
}

void Cortex::setSpecial(int id, std::uint32_t value) {
  masksKnown_ = false;
  const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  if ((xpsr & kIpsr) != 0 || (reg(UC_ARM_REG_CONTROL) & kNPriv) == 0) {
    setReg(id, value);
    return;
  }
  setReg(UC_ARM_REG_XPSR, xpsr | 1u);
  setReg(id, value);
  setReg(UC_ARM_REG_XPSR, xpsr);
}

std::uint32_t Cortex::control() {
  return (reg(UC_ARM_REG_CONTROL) & kNPrivSpsel) | (fpca_ ? kFpca : 0u);
}

void Cortex::setControl(std::uint32_t value) {
  fpca_ = (value & kFpca) != 0;
  setSpecial(UC_ARM_REG_CONTROL, (value & kNPrivSpsel) | kUnicornFpState);
}

Masks Cortex::masks() {
  if (masksKnown_)
    return masks_;
  const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  const bool window = (xpsr & kIpsr) == 0 && (reg(UC_ARM_REG_CONTROL) & kNPriv) != 0;
  if (window)
    setReg(UC_ARM_REG_XPSR, xpsr | 1u);
  Masks m;
  m.primask = (reg(UC_ARM_REG_PRIMASK) & 1u) != 0;
  m.faultmask = (reg(UC_ARM_REG_FAULTMASK) & 1u) != 0;
  m.basepri = static_cast<std::uint8_t>(reg(UC_ARM_REG_BASEPRI));
  if (window)
    setReg(UC_ARM_REG_XPSR, xpsr);
  masks_ = m;
  // Only an instruction the core runs itself, an exception's entry or return, or a debugger
  // changes them; in a core that looks at every instruction, any instruction may.
  masksKnown_ = !precise_;
  return m;
}

}  // namespace sim::emulated
