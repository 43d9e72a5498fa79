/*
 * Keeps the region setup of the memory protection unit as plain values, one address and one
 * attribute word per region. The RBAR and RASR registers and their aliases are windows onto the
 * region that rnr_ selects, so the order of writes matters: a region is chosen first, through RNR
 * or a valid RBAR, and then filled. Enabling the unit is stopped earlier, by the table check in
 * Peripheral::admitWrite.
 */
#include "chip/mpu.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t TYPE = 0xD90, CTRL = 0xD94, RNR = 0xD98, RBAR = 0xD9C, RASR = 0xDA0;
// RBAR and RASR again, three times over (the aliases that let a loop write four regions).
constexpr std::uint32_t kAliasEnd = 0xDBC;
constexpr std::uint32_t kType = 8u << 8;  // DREGION: eight regions, unified
constexpr std::uint32_t kValid = 1u << 4, kRegionField = 0xFu, kAddressField = 0xFFFFFFE0u;

constexpr Register kRegisters[] = {
    {TYPE, "MPU_TYPE", Access::readOnly, kType, 0, 0},
    // HFNMIENA and PRIVDEFENA matter only while the unit is enabled.
    {CTRL, "MPU_CTRL", Access::readWrite, 0, 0x7u, 0x6u, "the memory protection unit"},
    {RNR, "MPU_RNR", Access::readWrite, 0, 0xFFu, 0xFFu},
    {RBAR, "MPU_RBAR", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {RASR, "MPU_RASR", Access::readWrite, 0, 0x173FFF3Fu, 0x173FFF3Fu},
    {RBAR + 8, "MPU_RBAR_A1", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {RASR + 8, "MPU_RASR_A1", Access::readWrite, 0, 0x173FFF3Fu, 0x173FFF3Fu},
    {RBAR + 16, "MPU_RBAR_A2", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {RASR + 16, "MPU_RASR_A2", Access::readWrite, 0, 0x173FFF3Fu, 0x173FFF3Fu},
    {RBAR + 24, "MPU_RBAR_A3", Access::readWrite, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {RASR + 24, "MPU_RASR_A3", Access::readWrite, 0, 0x173FFF3Fu, 0x173FFF3Fu},
};
static_assert(RASR + 24 + 4 == kAliasEnd);

}  // namespace

Mpu::Mpu(Chip& chip) : Peripheral(chip, "MPU", 0xE000E000u, kRegisters) {}

void Mpu::reset() {
  ctrl_ = resetValue(CTRL);
  rnr_ = resetValue(RNR);
  rbar_.fill(0);
  rasr_.fill(0);
}

std::uint32_t Mpu::read(const Register& reg, bool) {
  switch (reg.offset) {
    case TYPE:
      return reg.reset;
    case CTRL:
      return ctrl_;
    case RNR:
      return rnr_;
    // RBAR and its aliases lie a multiple of 8 from RBAR, RASR and its aliases 4 further, so bit 2
    // of the distance tells them apart. The aliases have no region of their own: they too use
    // rnr_.
    default:
      // RBAR reads the region's address and the region number; VALID reads 0.
      return ((reg.offset - RBAR) & 4u) == 0 ? (rbar_[rnr_] & kAddressField) | rnr_ : rasr_[rnr_];
  }
}

void Mpu::write(const Register& reg, std::uint32_t value) {
  // Keeps rnr_ below kRegions, which the unchecked indexing of rbar_ and rasr_ relies on.
  // violation() throws, so a bad number leaves the old selection in place.
  const auto region = [&](std::uint32_t number) {
    if (number >= kRegions) {
      violation(reg, value,
                "region " + std::to_string(number) +
                    " does not exist (the part has 8): the architecture leaves the outcome "
                    "unpredictable");
    }
    rnr_ = number;
  };
  switch (reg.offset) {
    case CTRL:
      ctrl_ = value;
      break;
    case RNR:
      region(value);
      break;
    default:
      if (((reg.offset - RBAR) & 4u) == 0) {
        // The region must be switched before the address is stored, or it would land in the
        // previous one. Writing 0x20000013 has VALID set and region 3: rbar_[3] becomes
        // 0x20000000, and RBAR then reads 0x20000003.
        if ((value & kValid) != 0)
          region(value & kRegionField);
        rbar_[rnr_] = value & kAddressField;
      } else {
        rasr_[rnr_] = value;
      }
      break;
  }
}

}  // namespace sim
