#include "chip/fpu.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CPACR = 0xD88, FPCCR = 0xF34, FPCAR = 0xF38, FPDSCR = 0xF3C;
// ASPEN and LSPEN set: automatic, lazy saving after reset.
constexpr std::uint32_t kFpccrReset = 0xC0000000u;
// Only coprocessors 10 and 11 exist: 2 bits each at 21:20 and 23:22.
constexpr std::uint32_t kCpacrWritable = 0x00F00000u;

constexpr Register kRegisters[] = {
    {CPACR, "CPACR", kCpacrWritable, Access::readWrite},
    // The state bits (LSPACT, USER, THREAD, HFRDY, MMRDY, BFRDY, MONRDY) belong to the core.
    {FPCCR, "FPCCR", 0xC0000000u, Access::readWrite},
    {FPCAR, "FPCAR", 0xFFFFFFF8u, Access::readWrite},
    {FPDSCR, "FPDSCR", 0x07C00000u, Access::readWrite},
};

}  // namespace

Fpu::Fpu(Chip& chip) : Peripheral(chip, "FPU", 0xE000E000u, kRegisters) {}

void Fpu::reset() {
  cpacr_ = fpcar_ = fpdscr_ = 0;
  fpccr_ = kFpccrReset;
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
