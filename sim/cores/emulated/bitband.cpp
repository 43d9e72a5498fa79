// SRAM's bit-band alias: the word at 0x22000000 + offset * 32 + bit * 4 stands for bit `bit` of
// the SRAM byte at `offset`. A write puts bit 0 of its value into that bit, an atomic
// read-modify-write of SRAM as far as the program can tell (only that bit changes, whatever the
// access's size); a read gives the bit as 0 or 1. SRAM is the core's memory, and so is its
// alias; the peripherals' alias is the chip's (bus.cpp).
#include "cortex.h"

namespace sim::emulated {

std::uint32_t Cortex::sramBitBand(std::uint32_t offset, bool write, std::uint32_t value) {
  const std::uint32_t address = kSramStart + (offset >> 5);
  const unsigned bit = (offset >> 2) & 7u;
  std::uint8_t byte = 0;
  (void)uc_mem_read(uc_, address, &byte, 1);
  if (!write) {
    if (!watchpoints_.empty())
      watchAccess(address, 1, false);
    return (byte >> bit) & 1u;
  }
  byte = static_cast<std::uint8_t>((value & 1u) != 0 ? byte | (1u << bit) : byte & ~(1u << bit));
  (void)uc_mem_write(uc_, address, &byte, 1);
  passWrites_ = passWrites_ * 1000003u + (address ^ byte);
  if (!watchpoints_.empty())
    watchAccess(address, 1, true);
  return 0;
}

std::uint64_t Cortex::sramAliasRead(uc_engine*, std::uint64_t offset, unsigned, void* self) {
  return static_cast<Cortex*>(self)->sramBitBand(static_cast<std::uint32_t>(offset), false, 0);
}

void Cortex::sramAliasWrite(uc_engine*, std::uint64_t offset, unsigned, std::uint64_t value,
                            void* self) {
  (void)static_cast<Cortex*>(self)->sramBitBand(static_cast<std::uint32_t>(offset), true,
                                                static_cast<std::uint32_t>(value));
}

}  // namespace sim::emulated
