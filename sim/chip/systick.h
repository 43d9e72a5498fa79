// The SysTick timer of the architecture (exception 15): a 24-bit counter clocked by the system
// clock or by the internal oscillator / 4, counting from STRELOAD down to 0 and reloading on the
// clock after, so that a count to 0 comes every STRELOAD + 1 clocks. Each count to 0 sets
// COUNTFLAG (cleared by reading STCTRL or writing STCURRENT) and, with TICKINT, makes the
// exception pending once.
#pragma once

#include <cstdint>

#include "chip/peripheral.h"
#include "chip/sysctl.h"
#include "chip/ticks.h"

namespace sim {

class SysTick : public Peripheral {
 public:
  // CLKSOURCE clear: the internal oscillator divided by 4.
  static constexpr std::uint32_t kReferenceHz = Sysctl::kInternalHz / 4;

  explicit SysTick(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  bool pureRead(const Register& reg) const override;
  Picos nextEvent() const override;
  void runEvent() override;
  bool eventMayInterrupt(Picos at) const override;
  void clockChanged(std::uint32_t fromHz, std::uint32_t toHz) override;

 private:
  bool enabled() const;
  std::uint32_t hz() const;
  std::uint32_t current() const;
  // The count goes on from `value` at the present tick: the ticks counted from now, the next
  // count to 0 scheduled.
  void restart(std::uint32_t value);
  void schedule();

  std::uint32_t ctrl_ = 0, reload_ = 0;
  bool countFlag_ = false;
  // While enabled: the ticks since the count was last restarted, at which it held `from_`; the
  // tick of the next count to 0 and its instant. Stopped, `from_` is the value it holds.
  Ticks ticks_;
  std::uint64_t fromTick_ = 0;
  std::uint32_t from_ = 0;
  std::uint64_t zeroTick_ = 0;
  Picos zeroAt_ = kNever;
};

}  // namespace sim
