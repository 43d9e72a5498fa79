// The core's special registers as the privileged core sees them. Unicorn answers reads of MSP,
// PSP and the masks from unprivileged code with 0 and ignores its writes to them, as the
// architecture's MRS and MSR do; the core itself is privileged, so for an unprivileged thread it
// looks from handler mode for the moment of the access.
#include "cortex.h"

namespace sim::emulated {

namespace {

constexpr std::uint32_t kIpsr = 0x1FFu;
constexpr std::uint32_t kNPriv = 1u << 0;
// CONTROL: nPRIV, SPSEL, FPCA; Unicorn also keeps a bit 3 that this core does not have.
constexpr std::uint32_t kControlBits = 0x7u;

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
  return reg(UC_ARM_REG_CONTROL) & kControlBits;
}

Masks Cortex::masks() {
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
  return m;
}

}  // namespace sim::emulated
