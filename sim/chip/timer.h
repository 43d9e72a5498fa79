// A general-purpose timer: one 32-bit timer (CFG 0) or two 16-bit halves A and B (CFG 4), each
// one-shot or periodic, counting down from its load value or up to it, the 16-bit halves through
// their 8-bit prescalers; a time-out when the count gets to its end, and the reload on the tick
// after. Capture, PWM, match, the real-time clock and the triggers are not modelled.
#pragma once

#include <array>
#include <cstdint>

#include "chip/peripheral.h"
#include "chip/sysctl.h"
#include "chip/ticks.h"

namespace sim {

class Timer : public Peripheral {
 public:
  static constexpr std::uint32_t kBase0 = 0x40030000u;
  static constexpr unsigned kCount = 4;

  Timer(Chip& chip, unsigned index);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  Picos nextEvent() const override;
  void runEvent() override;
  void clockChanged(std::uint32_t fromHz, std::uint32_t toHz) override;

  Gate gate() const { return Gate{1, 16 + index_}; }
  // The interrupt lines of the A and B halves.
  bool interruptLineA() const;
  bool interruptLineB() const;
  bool running() const;

 private:
  // A half of the timer (in 32-bit mode, A is the whole timer and B is unused).
  struct Half {
    std::uint32_t mode = 0;  // TnMR
    std::uint32_t load = 0;  // TnILR
    std::uint32_t prescale = 0;
    bool enabled = false;
    // While enabled: the ticks (clocks, or prescaled clocks) since it started, the tick at which
    // the present period began with the count at its start value, that period's length, and the
    // instant of its time-out.
    Ticks ticks;
    std::uint64_t periodTick = 0;
    std::uint32_t period = 0;
    Picos timeoutAt = kNever;
  };
  bool split() const;
  std::uint32_t countMask() const;
  std::uint32_t count(const Half& h) const;
  void start(const Register& reg, std::uint32_t value, Half& h);
  void schedule(Half& h);
  void timeout(Half& h, std::uint32_t flag);

  unsigned index_;
  std::uint32_t cfg_ = 0, ctl_ = 0, imr_ = 0, ris_ = 0;
  std::uint32_t matchA_ = 0, matchB_ = 0, prescaleMatchA_ = 0, prescaleMatchB_ = 0;
  std::array<Half, 2> halves_{};
};

}  // namespace sim
