#include "chip/core_registers.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ACTLR = 0x008, CPUID = 0xD00, SCR = 0xD10, CCR = 0xD14;
// Cortex-M4, revision r0p1.
constexpr std::uint32_t kCpuid = 0x410FC241u;
// Stack alignment to 8 bytes on exception entry is on after reset.
constexpr std::uint32_t kCcrReset = 0x00000200u;
// ACTLR's DISMCYCINT, DISDEFWBUF, DISFOLD and DISOOFP change only timing and the precision of
// faults, which the model has as precise anyway; DISFPCA (bit 8) would stop the floating-point
// context being noticed.
constexpr std::uint32_t kActlrWritable = 0x00000307u, kDisFpca = 1u << 8;

constexpr Register kRegisters[] = {
    {ACTLR, "ACTLR", Access::readWrite, 0, kActlrWritable, kActlrWritable & ~kDisFpca,
     "DISFPCA, which keeps the floating-point context from being noticed"},
    {CPUID, "CPUID", Access::readOnly, kCpuid, 0, 0},
    {SCR, "SCR", Access::readWrite, 0, 0x00000016u, 0, "sleep modes and event signalling"},
    {CCR, "CCR", Access::readWrite, kCcrReset, 0x0000031Bu, 0,
     "configuration control other than its reset value"},
};

}  // namespace

CoreRegisters::CoreRegisters(Chip& chip) : Peripheral(chip, "SCB", 0xE000E000u, kRegisters) {}

void CoreRegisters::reset() {
  actlr_ = resetValue(ACTLR);
  scr_ = resetValue(SCR);
  ccr_ = resetValue(CCR);
}

std::uint32_t CoreRegisters::read(const Register& reg, bool) {
  switch (reg.offset) {
    case ACTLR:
      return actlr_;
    case CPUID:
      return reg.reset;
    case SCR:
      return scr_;
    case CCR:
      return ccr_;
    default:
      return 0;
  }
}

void CoreRegisters::write(const Register& reg, std::uint32_t value) {
  switch (reg.offset) {
    case ACTLR:
      actlr_ = value;
      break;
    case SCR:
      scr_ = value;
      break;
    case CCR:
      ccr_ = value;
      break;
    default:
      break;
  }
}

}  // namespace sim
