// The system control block's exception registers: interrupt control and state (ICSR), the vector
// table's place (VTOR), application interrupt and reset control (AIRCR: priority grouping, the
// system reset request), the system handlers' priorities (SHPR1-3), their control and state
// (SHCSR: enables, active and pending bits), and the fault status and address registers.
#pragma once

#include <cstdint>
#include <optional>

#include "chip/peripheral.h"

namespace sim {

class SystemControl : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0xE000E000u;

  explicit SystemControl(Chip& chip);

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

  // AIRCR.SYSRESETREQ was written: the core resets the part (SRAM keeps its contents) before its
  // next instruction. Taken by whoever acts on it.
  bool takeResetRequest() {
    const bool requested = resetRequested_;
    resetRequested_ = false;
    return requested;
  }

 private:
  std::uint32_t vtor_ = 0, cfsr_ = 0, hfsr_ = 0, mmfar_ = 0, bfar_ = 0;
  bool resetRequested_ = false;
};

}  // namespace sim
