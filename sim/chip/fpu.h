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

  // What the core asks and records (its floating-point context control).
  std::uint32_t cpacr() const { return cpacr_; }
  std::uint32_t fpccr() const { return fpccr_; }
  std::uint32_t fpcar() const { return fpcar_; }
  std::uint32_t fpdscr() const { return fpdscr_; }
  bool automaticState() const { return (fpccr_ & kAspen) != 0; }  // ASPEN
  bool lazyStacking() const { return (fpccr_ & kLspen) != 0; }    // LSPEN
  bool lazyActive() const { return (fpccr_ & kLspact) != 0; }     // LSPACT
  // A frame reserved room for the FP context at `address`: LSPACT and the state bits given.
  void reserve(std::uint32_t state, std::uint32_t address);
  // The reserved context was saved, or is no longer needed.
  void lazyDone() { fpccr_ &= ~kLspact; }

  static constexpr std::uint32_t kAspen = 1u << 31, kLspen = 1u << 30, kLspact = 1u << 0;
  // LSPACT, USER, THREAD, HFRDY, MMRDY, BFRDY, MONRDY: what the core keeps there.
  static constexpr std::uint32_t kStateBits = 0x0000017Bu;

 private:
  std::uint32_t cpacr_ = 0, fpccr_ = 0, fpcar_ = 0, fpdscr_ = 0;
};

}  // namespace sim
