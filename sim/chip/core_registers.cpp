#include "chip/core_registers.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ACTLR = 0x008, STCTRL = 0x010, STRELOAD = 0x014, STCURRENT = 0x018,
                        CPUID = 0xD00, SCR = 0xD10, CCR = 0xD14;
// Cortex-M4, revision r0p1.
constexpr std::uint32_t kCpuid = 0x410FC241u;
// Stack alignment to 8 bytes on exception entry is on after reset.
constexpr std::uint32_t kCcrReset = 0x00000200u;

constexpr Register kRegisters[] = {
    {ACTLR, "ACTLR", 0x00000307u, Access::readWrite},
    {STCTRL, "STCTRL", 0x00000007u, Access::readWrite},
    {STRELOAD, "STRELOAD", 0x00FFFFFFu, Access::readWrite},
    {STCURRENT, "STCURRENT", 0xFFFFFFFFu, Access::data},
    {CPUID, "CPUID", 0, Access::readOnly},
    {SCR, "SCR", 0x00000016u, Access::readWrite},
    {CCR, "CCR", 0x0000031Bu, Access::readWrite},
};

}  // namespace

CoreRegisters::CoreRegisters(Chip& chip) : Peripheral(chip, "SCB", 0xE000E000u, kRegisters) {}

void CoreRegisters::reset() {
  actlr_ = scr_ = systickLoad_ = 0;
  ccr_ = kCcrReset;
}

std::uint32_t CoreRegisters::read(const Register& reg, bool) {
  switch (reg.offset) {
    case ACTLR:
      return actlr_;
    case STRELOAD:
      return systickLoad_;
    case CPUID:
      return kCpuid;
    case SCR:
      return scr_;
    case CCR:
      return ccr_;
    default:
      return 0;  // SysTick stays stopped: control and current value read as zero
  }
}

void CoreRegisters::write(const Register& reg, std::uint32_t value) {
  switch (reg.offset) {
    case ACTLR:
      actlr_ = value;
      break;
    case STCTRL:
      if (value != 0)
        notModelled(reg, value, "the SysTick timer running");
      break;
    case STRELOAD:
      systickLoad_ = value;
      break;
    case SCR:
      if (value != 0)
        notModelled(reg, value, "sleep modes and event signalling");
      scr_ = value;
      break;
    case CCR:
      if (value != kCcrReset)
        notModelled(reg, value, "configuration control other than its reset value");
      ccr_ = value;
      break;
    default:
      break;
  }
}

}  // namespace sim
