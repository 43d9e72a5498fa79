#include "chip/core_registers.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t ACTLR = 0x008, CPUID = 0xD00, SCR = 0xD10, CCR = 0xD14, DEMCR = 0xDFC;
// Cortex-M4, revision r0p1.
constexpr std::uint32_t kCpuid = 0x410FC241u;
// Stack alignment to 8 bytes on exception entry is on after reset.
constexpr std::uint32_t kCcrReset = 0x00000200u;
// ACTLR's DISMCYCINT, DISDEFWBUF, DISFOLD and DISOOFP change only timing and the precision of
// faults, which the model has as precise anyway; DISFPCA (bit 8) would stop the floating-point
// context being noticed.
constexpr std::uint32_t kActlrWritable = 0x00000307u, kDisFpca = 1u << 8;
// SCR: SLEEPONEXIT and SEVONPEND; SLEEPDEEP would put the part in deep sleep, whose clocks the
// model does not have.
constexpr std::uint32_t kScrWritable = 0x00000016u, kSleepDeep = 1u << 2;
// CCR: NONBASETHRDENA, USERSETMPEND, UNALIGN_TRP, DIV_0_TRP, BFHFNMIGN, STKALIGN.
constexpr std::uint32_t kCcrWritable = 0x0000031Bu;
// DEMCR: TRCENA (bit 24) enables the cycle counter; the vector catches and the debug monitor
// are a debugger's.
constexpr std::uint32_t kDemcrWritable = 0x010F07F1u, kTrcena = 1u << 24;

constexpr Register kRegisters[] = {
    {ACTLR, "ACTLR", Access::readWrite, 0, kActlrWritable, kActlrWritable & ~kDisFpca,
     "DISFPCA, which keeps the floating-point context from being noticed"},
    {CPUID, "CPUID", Access::readOnly, kCpuid, 0, 0},
    {SCR, "SCR", Access::readWrite, 0, kScrWritable, kScrWritable & ~kSleepDeep, "deep sleep"},
    {CCR, "CCR", Access::readWrite, kCcrReset, kCcrWritable, kCcrWritable},
    {DEMCR, "DEMCR", Access::readWrite, 0, kDemcrWritable, kTrcena,
     "vector catch and the debug monitor, which are a debugger's"},
};

}  // namespace

CoreRegisters::CoreRegisters(Chip& chip) : Peripheral(chip, "SCB", 0xE000E000u, kRegisters) {}

void CoreRegisters::reset() {
  actlr_ = resetValue(ACTLR);
  scr_ = resetValue(SCR);
  ccr_ = resetValue(CCR);
  demcr_ = resetValue(DEMCR);
}

void CoreRegisters::systemReset() {
  const std::uint32_t demcr = demcr_;
  reset();
  demcr_ = demcr;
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
    case DEMCR:
      return demcr_;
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
    case DEMCR:
      demcr_ = value;
      chip_.dwt.traceEnabled((value & kTrcena) != 0);
      break;
    default:
      break;
  }
}

}  // namespace sim
