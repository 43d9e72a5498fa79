// General-purpose timer 0 as one 32-bit timer counting down: periodic or one-shot, a time-out
// when the count passes zero, and the reload on the clock after. The 16-bit pair, capture,
// counting up and the prescalers are not modelled.
#pragma once

#include <cstdint>

#include "chip/peripheral.h"

namespace sim {

class Timer : public Peripheral {
 public:
  static constexpr std::uint32_t kBase0 = 0x40030000u;
  static constexpr std::uint32_t kTimeoutA = 1u << 0;  // IMR, RIS, MIS, ICR
  static constexpr std::uint32_t kEnableA = 1u << 0;   // CTL

  explicit Timer(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  Picos nextEvent() const override;
  void runEvent() override;

  bool interruptLineA() const { return (ris_ & imr_ & kTimeoutA) != 0; }
  bool running() const { return (ctl_ & kEnableA) != 0; }

 private:
  std::uint32_t count() const;

  std::uint32_t cfg_ = 0, tamr_ = 0, ctl_ = 0, imr_ = 0, ris_ = 0, tailr_ = 0;
  std::uint32_t loaded_ = 0;  // what the counter was last loaded with: TAILR at that moment
  Picos loadedAt_ = 0;        // and when
  Picos timeoutAt_ = kNever;
};

}  // namespace sim
