// The memory protection unit's registers. Regions can be set up as on the part (eight of them,
// through RNR or RBAR's VALID field and the aliases), but the protection itself is not modelled:
// enabling the unit stops the run rather than let firmware believe it is protected.
#pragma once

#include <array>
#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Mpu : public Peripheral {
 public:
  explicit Mpu(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

 private:
  static constexpr unsigned kRegions = 8;
  std::uint32_t ctrl_ = 0, rnr_ = 0;
  std::array<std::uint32_t, kRegions> rbar_{}, rasr_{};
};

}  // namespace sim
