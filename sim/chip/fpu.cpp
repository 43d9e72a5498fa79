#include "chip/fpu.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CPACR = 0xD88, FPCCR = 0xF34, FPCAR = 0xF38, FPDSCR = 0xF3C;
// ASPEN and LSPEN set: automatic, lazy saving after reset.
constexpr std::uint32_t kAspen = 1u << 31, kLspen = 1u << 30;
// Only coprocessors 10 and 11 exist: 2 bits each at 21:20 and 23:22.
constexpr std::uint32_t kCpacrWritable = 0x00F00000u;

// The emulated core stores the floating-point frame at once, which a program cannot tell from
// lazy saving, so LSPEN is modelled either way; without ASPEN the part would save no frame at all.
// The default settings for a handler's new context (FPDSCR) never reach the emulated core.
constexpr Register kRegisters[] = {
    {CPACR, "CPACR", Access::readWrite, 0, kCpacrWritable, kCpacrWritable},
    // The state bits (LSPACT, USER, THREAD, HFRDY, MMRDY, BFRDY, MONRDY) belong to the core.
    {FPCCR, "FPCCR", Access::readWrite, kAspen | kLspen, kAspen | kLspen, kAspen | kLspen},
    {FPCAR, "FPCAR", Access::readWrite, 0, 0xFFFFFFF8u, 0xFFFFFFF8u},
    {FPDSCR, "FPDSCR", Access::readWrite, 0, 0x07C00000u, 0x07C00000u},
};

}  // namespace

Fpu::Fpu(Chip& chip) : Peripheral(chip, "FPU", 0xE000E000u, kRegisters) {}

void Fpu::reset() {
  cpacr_ = resetValue(CPACR);
  fpccr_ = resetValue(FPCCR);
  fpcar_ = resetValue(FPCAR);
  fpdscr_ = resetValue(FPDSCR);
}

std::uint32_t Fpu::read(const Register& reg, bool) {
  switch (reg.offset) {
    case CPACR:
      return cpacr_;
    case FPCCR:
      return fpccr_;
    case FPCAR:
      return fpcar_;
    default:
      return fpdscr_;
  }
}

void Fpu::write(const Register& reg, std::uint32_t value) {
  switch (reg.offset) {
    case CPACR:
      // 01 (privileged only) and 11 (full) are access levels; 10 is reserved.
      for (unsigned shift : {20u, 22u}) {
        if (((value >> shift) & 3u) == 2u)
          violation(reg, value, "access level 0b10 is reserved");
      }
      cpacr_ = value;
      break;
    case FPCCR:
      fpccr_ = value;
      break;
    case FPCAR:
      fpcar_ = value;
      break;
    default:
      fpdscr_ = value;
      break;
  }
}

void Fpu::reserve(std::uint32_t state, std::uint32_t address) {
  fpccr_ = (fpccr_ & ~kStateBits) | (state & kStateBits);
  fpcar_ = address & ~7u;
}

}  // namespace sim
