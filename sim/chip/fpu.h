// The floating-point unit's control registers: coprocessor access (CPACR) and the context
// control of exception entry (FPCCR, FPCAR, FPDSCR).
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Fpu : public Peripheral {
 public:
  explicit Fpu(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

 private:
  std::uint32_t cpacr_ = 0, fpccr_ = 0, fpcar_ = 0, fpdscr_ = 0;
};

}  // namespace sim
