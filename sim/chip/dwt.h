// The data watchpoint and trace unit's cycle counter: DWT_CYCCNT counts system clocks while
// DEMCR.TRCENA and DWT_CTRL.CYCCNTENA are both set, so firmware that times itself with it reads
// what it would on the part. Its comparators, profiling counters and trace output are not
// modelled.
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Dwt : public Peripheral {
 public:
  static constexpr std::uint32_t kBase = 0xE0001000u;

  explicit Dwt(Chip& chip);

  void reset() override;
  void systemReset() override {}  // the debug domain: the count goes on
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;

  // DEMCR.TRCENA changed (the system control block holds DEMCR).
  void traceEnabled(bool on);
  // The system clock is about to change its rate: what was counted so far was at the old one.
  void clockChanging() { rebase(); }

 private:
  bool counting() const { return trace_ && (ctrl_ & 1u) != 0; }
  std::uint32_t count() const;
  void rebase();

  std::uint32_t ctrl_ = 0;
  bool trace_ = false;
  // The count at `since_`, from which it goes on while counting.
  std::uint32_t base_ = 0;
  Picos since_ = 0;
};

}  // namespace sim
