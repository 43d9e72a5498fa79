#include "chip/systick.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t STCTRL = 0x010, STRELOAD = 0x014, STCURRENT = 0x018, CALIB = 0x01C;

constexpr std::uint32_t kEnable = 1u << 0, kTickInt = 1u << 1, kClockSource = 1u << 2,
                        kCountFlag = 1u << 16;
constexpr std::uint32_t kCount = 0x00FFFFFFu;
// NOREF clear (the internal oscillator / 4 is the reference clock), SKEW set and TENMS 0: the
// part gives no ten-millisecond calibration value.
constexpr std::uint32_t kCalib = 1u << 30;

// COUNTFLAG is read-only, but a read-modify-write of STCTRL writes back what it read, which the
// part ignores: it counts as writable.
constexpr Register kRegisters[] = {
    {STCTRL, "STCTRL", Access::readWrite, 0, kEnable | kTickInt | kClockSource | kCountFlag,
     kEnable | kTickInt | kClockSource | kCountFlag},
    {STRELOAD, "STRELOAD", Access::readWrite, 0, kCount, kCount},
    // Any write clears the count and COUNTFLAG.
    {STCURRENT, "STCURRENT", Access::data, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {CALIB, "CALIB", Access::readOnly, kCalib, 0, 0},
};

}  // namespace

SysTick::SysTick(Chip& chip) : Peripheral(chip, "SYSTICK", 0xE000E000u, kRegisters) {}

void SysTick::reset() {
  ctrl_ = resetValue(STCTRL);
  reload_ = resetValue(STRELOAD);
  countFlag_ = false;
  from_ = resetValue(STCURRENT);
  fromTick_ = zeroTick_ = 0;
  ticks_ = Ticks{};
  zeroAt_ = kNever;
}

bool SysTick::enabled() const {
  return (ctrl_ & kEnable) != 0;
}

std::uint32_t SysTick::hz() const {
  return (ctrl_ & kClockSource) != 0 ? chip_.clockHz() : kReferenceHz;
}

// From a count of `from_` at tick `fromTick_`: down to 0, then (on the tick after a 0) RELOAD
// and down again.
std::uint32_t SysTick::current() const {
  if (!enabled())
    return from_;
  const std::uint64_t k = ticks_.at(chip_.now());
  if (k < zeroTick_ || zeroAt_ == kNever) {
    if (from_ != 0)
      return static_cast<std::uint32_t>(from_ - std::min<std::uint64_t>(k - fromTick_, from_));
    // Loaded with RELOAD on the first tick.
    return k == fromTick_ || reload_ == 0
               ? 0u
               : static_cast<std::uint32_t>(reload_ + 1 -
                                            std::min<std::uint64_t>(k - fromTick_, reload_ + 1));
  }
  return 0;
}

void SysTick::restart(std::uint32_t value) {
  from_ = value;
  fromTick_ = ticks_.at(chip_.now());
  schedule();
}

void SysTick::schedule() {
  if (!enabled() || (from_ == 0 && reload_ == 0)) {
    zeroAt_ = kNever;
  } else {
    zeroTick_ = fromTick_ + (from_ != 0 ? from_ : reload_ + 1);
    zeroAt_ = ticks_.when(zeroTick_);
  }
  chip_.exceptions.setSysTickCounting(zeroAt_ != kNever && (ctrl_ & kTickInt) != 0);
  chip_.eventsChanged();
}

std::uint32_t SysTick::read(const Register& reg, bool effects) {
  switch (reg.offset) {
    case STCTRL: {
      const std::uint32_t value = ctrl_ | (countFlag_ ? kCountFlag : 0u);
      if (effects)
        countFlag_ = false;
      return value;
    }
    case STRELOAD:
      return reload_;
    case STCURRENT:
      return current();
    default:
      return reg.reset;
  }
}

bool SysTick::pureRead(const Register& reg) const {
  return reg.offset != STCTRL || !countFlag_;
}

void SysTick::write(const Register& reg, std::uint32_t value) {
  switch (reg.offset) {
    case STCTRL: {
      const std::uint32_t count = current();
      const bool wasEnabled = enabled();
      const std::uint32_t wasHz = hz();
      ctrl_ = value & (kEnable | kTickInt | kClockSource);
      if (enabled() && (!wasEnabled || hz() != wasHz))
        ticks_.start(chip_.now(), hz());
      if (enabled())
        restart(count);
      else
        from_ = count;
      schedule();
      return;
    }
    case STRELOAD:
      // Taken at the next reload: the count under way goes on.
      if (enabled())
        restart(current());
      reload_ = value;
      schedule();
      return;
    default:  // STCURRENT
      countFlag_ = false;
      if (enabled())
        restart(0);
      else
        from_ = 0;
      return;
  }
}

Picos SysTick::nextEvent() const {
  return chip_.external(zeroAt_) ? zeroAt_ : kNever;
}

bool SysTick::eventMayInterrupt(Picos at) const {
  return at == zeroAt_ && (ctrl_ & kTickInt) != 0;
}

// The count reaches 0: COUNTFLAG, the exception, and RELOAD on the next tick.
void SysTick::runEvent() {
  countFlag_ = true;
  if ((ctrl_ & kTickInt) != 0)
    chip_.exceptions.pend(kSysTick);
  from_ = 0;
  fromTick_ = zeroTick_;
  schedule();
}

void SysTick::clockChanged(std::uint32_t, std::uint32_t toHz) {
  if (!enabled() || (ctrl_ & kClockSource) == 0)
    return;
  ticks_.changeRate(chip_.now(), toHz);
  zeroAt_ = zeroAt_ == kNever ? kNever : ticks_.when(zeroTick_);
}

}  // namespace sim
