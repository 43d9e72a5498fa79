// GPIO port A: only what decides which signal a pin carries (AFSEL, DEN, PCTL) and the pad
// settings beside them. The data and interrupt registers are not modelled.
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Gpio : public Peripheral {
 public:
  static constexpr std::uint32_t kPortA = 0x40004000u;
  // Pin functions (PCTL field values) on port A.
  static constexpr unsigned kUart = 1;

  explicit Gpio(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

  // The pin carries peripheral function `function`: handed to a peripheral (AFSEL), digital
  // (DEN), and its PCTL field names that function.
  bool routed(unsigned pin, unsigned function) const;

 private:
  std::uint32_t& slot(std::uint32_t offset);

  std::uint32_t dir_ = 0, afsel_ = 0, dr2r_ = 0, dr4r_ = 0, dr8r_ = 0, odr_ = 0, pur_ = 0, pdr_ = 0,
                slr_ = 0, den_ = 0, amsel_ = 0, pctl_ = 0;
};

}  // namespace sim
