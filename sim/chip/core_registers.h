// The core's own registers that are neither about interrupts nor about the floating-point unit
// nor the SysTick timer: its identity (CPUID), auxiliary control, sleep and configuration
// control, and the debug exception and monitor control (DEMCR, for the cycle counter's enable).
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class CoreRegisters : public Peripheral {
 public:
  explicit CoreRegisters(Chip& chip);

  void reset() override;
  void systemReset() override;  // DEMCR is the debug domain's
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

  // What the core asks of configuration and sleep control (CCR, SCR).
  bool stackAlign() const { return (ccr_ & (1u << 9)) != 0; }
  bool unalignTrap() const { return (ccr_ & (1u << 3)) != 0; }
  bool divideTrap() const { return (ccr_ & (1u << 4)) != 0; }
  bool nonBaseThread() const { return (ccr_ & (1u << 0)) != 0; }
  bool userSetPending() const { return (ccr_ & (1u << 1)) != 0; }
  bool sleepOnExit() const { return (scr_ & (1u << 1)) != 0; }
  bool sevOnPend() const { return (scr_ & (1u << 4)) != 0; }
  bool ignoreBusFaults() const { return (ccr_ & (1u << 8)) != 0; }  // BFHFNMIGN

 private:
  std::uint32_t actlr_ = 0, scr_ = 0, ccr_ = 0, demcr_ = 0;
};

}  // namespace sim
