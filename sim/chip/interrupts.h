// The interrupt controller's registers: set/clear enable, set/clear pending, active, priorities,
// and the software trigger.
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Interrupts : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0xE000E000u;

  explicit Interrupts(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

  // Interrupt k exists on the part (the others are reserved numbers).
  static bool exists(unsigned interrupt);
};

}  // namespace sim
