// The interrupt controller's registers (set/clear enable, set/clear pending, active, priorities,
// software trigger) and the system control block's exception registers (ICSR, VTOR, AIRCR, the
// system handler priorities and enables, the fault status and address registers).
#pragma once

#include <cstdint>
#include <optional>

#include "chip/peripheral.h"

namespace sim {

class Interrupts : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0xE000E000u;

  explicit Interrupts(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  const char* ignores(const Register& reg, std::uint32_t value) const override;

  std::uint32_t vectorTable() const { return vtor_; }
  // A fault's status as the core records it: CFSR bits, with the address for BFAR or MMFAR (and
  // their valid bits) where the fault has one; HFSR bits.
  void recordFault(std::uint32_t cfsr, std::optional<std::uint32_t> bfar,
                   std::optional<std::uint32_t> mmfar);
  void recordHardFault(std::uint32_t hfsr) { hfsr_ |= hfsr; }
  std::uint32_t cfsr() const { return cfsr_; }
  std::uint32_t hfsr() const { return hfsr_; }
  std::uint32_t bfar() const { return bfar_; }
  std::uint32_t mmfar() const { return mmfar_; }

  // Interrupt k exists on the part (the others are reserved numbers).
  static bool exists(unsigned interrupt);

 private:
  std::uint32_t vtor_ = 0, aircr_ = 0, shcsr_ = 0, cfsr_ = 0, hfsr_ = 0, mmfar_ = 0, bfar_ = 0;
};

}  // namespace sim
