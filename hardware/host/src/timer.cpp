// Timer 0 of the model: one full-width timer counting down from its load at the system clock, a
// time-out every load clocks; the time-out stays raised until cleared.
#include "hw/driver.h"
#include "model.h"

using namespace hostchip;
using namespace hostchip::detail;

namespace hostchip::detail {

// Time for loadA clocks, in nanoseconds: a load of 80000 at 80 MHz gives 1,000,000 ns. The 64-bit
// product holds even the largest 32-bit load.
Nanos Model::timerPeriod() const {
  return static_cast<Nanos>(std::uint64_t{timer.loadA} * static_cast<std::uint64_t>(kSecond) /
                            sys.clockHz);
}

// Counts a full period from the model's current time; kNever stands for no time-out due.
void Model::timerArm() {
  timer.deadline = timer.enabledA ? current + timerPeriod() : kNever;
}

}  // namespace hostchip::detail

namespace {

constexpr uint32_t kOneShot = 0x21, kPeriodic = 0x22;
constexpr uint32_t kBoth = 0xFFFF;

TimerState& timerAt(Model& m, uint32_t base, const char* op) {
  m.require(Kind::timer, base, op);
  return m.timer;
}

// Full width leaves only subtimer A; B has nothing to count.
void checkSubtimer(Model& m, const char* op, uint32_t timer) {
  // Both masks are accepted and act on subtimer A.
  if (timer != TIMER_A && timer != kBoth) {
    m.fault(kExitFault, std::string(op) + " on timer 0 subtimer " + hex(timer) +
                            ": a full-width timer has subtimer A only");
  }
}

}  // namespace

extern "C" {

void TimerConfigure(uint32_t base, uint32_t config) {
  Entry e;
  e.m.recordCall("TimerConfigure", {base, config});
  TimerState& t = timerAt(e.m, base, "TimerConfigure");
  if (config != kOneShot && config != kPeriodic) {
    e.m.fault(kExitFault,
              "TimerConfigure on timer 0: configuration " + hex(config) + " is not modelled");
  }
  // Configuring stops the timer first, as the driver does.
  t.enabledA = false;
  // The deadline must go along with the enable flag, or the old countdown would remain pending.
  // The load, the interrupt mask and any raised time-out survive reconfiguring.
  t.deadline = kNever;
  t.periodic = config == kPeriodic;
  t.configured = true;
}

void TimerLoadSet(uint32_t base, uint32_t timer, uint32_t value) {
  Entry e;
  e.m.recordCall("TimerLoadSet", {base, timer, value});
  TimerState& t = timerAt(e.m, base, "TimerLoadSet");
  checkSubtimer(e.m, "TimerLoadSet", timer);
  if (value == 0)
    e.m.fault(kExitFault, "TimerLoadSet on timer 0 with 0: the timer would never count");
  // Only the load is stored. A countdown under way keeps its deadline, and the new value counts
  // from the next time the period is computed.
  t.loadA = value;
}

void TimerEnable(uint32_t base, uint32_t timer) {
  Entry e;
  e.m.recordCall("TimerEnable", {base, timer});
  TimerState& t = timerAt(e.m, base, "TimerEnable");
  checkSubtimer(e.m, "TimerEnable", timer);
  if (!t.configured)
    e.m.fault(kExitFault, "TimerEnable on timer 0 before TimerConfigure");
  // Enabling a running timer must not arm it again, as that would push the pending time-out back
  // by a full period.
  if (!t.enabledA) {
    t.enabledA = true;
    e.m.timerArm();
  }
}

void TimerIntEnable(uint32_t base, uint32_t flags) {
  Entry e;
  e.m.recordCall("TimerIntEnable", {base, flags});
  TimerState& t = timerAt(e.m, base, "TimerIntEnable");
  if ((flags & ~(TimerState::kSourcesA | TimerState::kSourcesB)) != 0) {
    e.m.fault(kExitFault, "TimerIntEnable on timer 0: no such interrupt source " + hex(flags));
  }
  // Sources accumulate: flags enabled by earlier calls stay enabled.
  t.imr |= flags;
}

void TimerIntClear(uint32_t base, uint32_t flags) {
  Entry e;
  e.m.recordCall("TimerIntClear", {base, flags});
  TimerState& t = timerAt(e.m, base, "TimerIntClear");
  // Lowers just the named flags; the deadline is untouched, so clearing does not disturb the
  // countdown.
  t.ris &= ~flags;
}

}  // extern "C"
