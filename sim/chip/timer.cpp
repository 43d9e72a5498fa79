/*
 * Runs a timer block as scheduled events instead of stepping a counter on each clock. A write to
 * CTL starts a half, which fixes its period and the instant of its time-out; nextEvent picks the
 * earlier of the two, and runEvent raises that half's flag in ris_ and reloads or stops it. Counts
 * read back are worked out from the ticks elapsed at the chip's present time. halves_[0] is timer
 * A, or the whole 32-bit timer when CFG is not split.
 */
#include "chip/timer.h"

#include <algorithm>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CFG = 0x000, TAMR = 0x004, TBMR = 0x008, CTL = 0x00C, IMR = 0x018,
                        RIS = 0x01C, MIS = 0x020, ICR = 0x024, TAILR = 0x028, TBILR = 0x02C,
                        TAMATCHR = 0x030, TBMATCHR = 0x034, TAPR = 0x038, TBPR = 0x03C,
                        TAPMR = 0x040, TBPMR = 0x044, TAR = 0x048, TBR = 0x04C, TAV = 0x050,
                        TBV = 0x054;

constexpr std::uint32_t kFullWidth = 0, kRealTimeClock = 1, kSplit = 4;
constexpr std::uint32_t kModeMask = 3u, kOneShot = 1u, kPeriodic = 2u, kCapture = 3u,
                        kCountUp = 1u << 4;
constexpr std::uint32_t kEnableA = 1u << 0, kEnableB = 1u << 8;
constexpr std::uint32_t kTimeoutA = 1u << 0, kTimeoutB = 1u << 8;
constexpr std::uint32_t kSources = 0x0F1Fu;
constexpr std::uint32_t kSourcesA = 0x001Fu, kSourcesB = 0x0F00u;
constexpr std::uint32_t kHalf = 0xFFFFu;

constexpr const char* kModeOptions =
    "the mode options (capture event mode, PWM, match interrupt, wait-on-trigger, snapshot, load "
    "and match update timing)";

constexpr Register kRegisters[] = {
    {CFG, "CFG", Access::readWrite, 0, 0x7u, 0x7u},
    {TAMR, "TAMR", Access::readWrite, 0, 0xFFFu, kModeMask | kCountUp, kModeOptions},
    {TBMR, "TBMR", Access::readWrite, 0, 0xFFFu, kModeMask | kCountUp, kModeOptions},
    {CTL, "CTL", Access::readWrite, 0, 0x4F7Fu, kEnableA | kEnableB,
     "stalling in a debug halt, trigger outputs, PWM and the real-time clock"},
    {IMR, "IMR", Access::readWrite, 0, kSources, kTimeoutA | kTimeoutB,
     "timer interrupts other than the time-outs (capture, match, real-time clock)"},
    {RIS, "RIS", Access::readOnly, 0, 0, 0},
    {MIS, "MIS", Access::readOnly, 0, 0, 0},
    {ICR, "ICR", Access::clearSources, 0, kSources, kSources},
    {TAILR, "TAILR", Access::readWrite, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {TBILR, "TBILR", Access::readWrite, kHalf, kHalf, kHalf},
    // The match and prescale match values count only for match interrupts and PWM, which stop
    // as not modelled: any value is as good as another.
    {TAMATCHR, "TAMATCHR", Access::readWrite, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {TBMATCHR, "TBMATCHR", Access::readWrite, kHalf, kHalf, kHalf},
    {TAPR, "TAPR", Access::readWrite, 0, 0xFFu, 0xFFu},
    {TBPR, "TBPR", Access::readWrite, 0, 0xFFu, 0xFFu},
    {TAPMR, "TAPMR", Access::readWrite, 0, 0xFFu, 0xFFu},
    {TBPMR, "TBPMR", Access::readWrite, 0, 0xFFu, 0xFFu},
    {TAR, "TAR", Access::readOnly, 0xFFFFFFFFu, 0, 0},
    {TBR, "TBR", Access::readOnly, kHalf, 0, 0},
    {TAV, "TAV", Access::readWrite, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, "loading the count through TAV"},
    {TBV, "TBV", Access::readWrite, kHalf, kHalf, 0, "loading the count through TBV"},
};

constexpr std::array<const char*, Timer::kCount> kNames{"TIMER0", "TIMER1", "TIMER2", "TIMER3"};

}  // namespace

// kNames.at throws std::out_of_range for an index past the table. Blocks lie 0x1000 apart, so
// index 2 sits at kBase0 + 0x2000.
Timer::Timer(Chip& chip, unsigned index)
    : Peripheral(chip, kNames.at(index), kBase0 + index * 0x1000u, kRegisters), index_(index) {}

void Timer::reset() {
  cfg_ = resetValue(CFG);
  ctl_ = resetValue(CTL);
  imr_ = resetValue(IMR);
  ris_ = resetValue(RIS);
  matchA_ = resetValue(TAMATCHR);
  matchB_ = resetValue(TBMATCHR);
  prescaleMatchA_ = resetValue(TAPMR);
  prescaleMatchB_ = resetValue(TBPMR);
  // Clears the run state of both halves, and has to come before the register values below, which
  // it would otherwise wipe.
  halves_ = {};
  halves_[0].mode = resetValue(TAMR);
  halves_[0].load = resetValue(TAILR);
  halves_[0].prescale = resetValue(TAPR);
  halves_[1].mode = resetValue(TBMR);
  halves_[1].load = resetValue(TBILR);
  halves_[1].prescale = resetValue(TBPR);
}

bool Timer::split() const {
  return cfg_ == kSplit;
}

// Applied when a load value becomes a period, not when it is stored: a load of 0x12345678 counts
// from 0x5678 when split and from the full value otherwise.
std::uint32_t Timer::countMask() const {
  return split() ? kHalf : 0xFFFFFFFFu;
}

bool Timer::running() const {
  return halves_[0].enabled || halves_[1].enabled;
}

// A level, not a pulse: it holds until ICR clears the source or IMR masks it.
bool Timer::interruptLineA() const {
  return (ris_ & imr_ & kSourcesA) != 0;
}

bool Timer::interruptLineB() const {
  return (ris_ & imr_ & kSourcesB) != 0;
}

// Counting down, from the load value to 0; up, from 0 to the load value. Stopped, it shows where
// it starts from.
std::uint32_t Timer::count(const Half& h) const {
  const bool up = (h.mode & kCountUp) != 0;
  if (!h.enabled)
    return up ? 0u : h.load & countMask();
  // Between a time-out and the reload on the tick after, the count stays at its end.
  const std::uint64_t k = h.ticks.at(chip_.now());
  // With a load of 9 counting down, tick 0 reads 9 and tick 9 reads 0. The time-out at tick 9
  // moves periodTick on to 10, so the first branch keeps the reading at 0 where 9 - 10 would wrap;
  // tick 10 reads 9 again.
  const std::uint64_t elapsed =
      k < h.periodTick ? h.period : std::min<std::uint64_t>(k - h.periodTick, h.period);
  return up ? static_cast<std::uint32_t>(elapsed) : static_cast<std::uint32_t>(h.period - elapsed);
}

std::uint32_t Timer::read(const Register& reg, bool) {
  const Half& a = halves_[0];
  const Half& b = halves_[1];
  switch (reg.offset) {
    case CFG:
      return cfg_;
    case TAMR:
      return a.mode;
    case TBMR:
      return b.mode;
    case CTL:
      return ctl_;
    case IMR:
      return imr_;
    case RIS:
      return ris_;
    case MIS:
      return ris_ & imr_;
    case TAILR:
      return a.load;
    case TBILR:
      return b.load;
    case TAMATCHR:
      return matchA_;
    case TBMATCHR:
      return matchB_;
    case TAPR:
      return a.prescale;
    case TBPR:
      return b.prescale;
    case TAPMR:
      return prescaleMatchA_;
    case TBPMR:
      return prescaleMatchB_;
    case TAR:
    case TAV:
      return count(a);
    case TBR:
    case TBV:
      // Unsplit, half B has no count of its own to show, so its load value is returned.
      return split() ? count(b) : b.load & kHalf;
    default:
      return 0;
  }
}

void Timer::start(const Register& reg, std::uint32_t value, Half& h) {
  const char* modeRegister = &h == &halves_[0] ? "TAMR" : "TBMR";
  const std::uint32_t mode = h.mode & kModeMask;
  if (mode == kCapture)
    notModelled(reg, value, "the capture modes");
  if (mode != kOneShot && mode != kPeriodic) {
    violation(reg, value,
              std::string(modeRegister) +
                  "'s mode field is 0, which the part reserves: the timer would run in no "
                  "defined mode");
  }
  h.enabled = true;
  // Split, each half counts once every prescale + 1 clocks.
  h.ticks.start(chip_.now(), chip_.clockHz(), split() ? h.prescale + 1 : 1);
  // The first time-out falls at tick `period`, the later ones period + 1 ticks apart. A load of
  // 15999 at 16 MHz, undivided, first times out after 15999 clocks and, if periodic, every 16000
  // clocks (1 ms) from then on.
  h.periodTick = 0;
  h.period = h.load & countMask();
  schedule(h);
}

// Must follow every change to enabled, periodTick, period or the tick rate, since timeoutAt is a
// stored copy of what they imply. A period of 0 is due at once.
void Timer::schedule(Half& h) {
  h.timeoutAt = h.enabled ? h.ticks.when(h.periodTick + h.period) : kNever;
}

void Timer::write(const Register& reg, std::uint32_t value) {
  Half& a = halves_[0];
  Half& b = halves_[1];
  const auto requireStopped = [&](bool stopped, const char* enable) {
    if (!stopped) {
      violation(reg, value,
                std::string("the timer is configured only while it is stopped (CTL ") + enable +
                    " clear); the part would count on with half-changed settings");
    }
  };
  switch (reg.offset) {
    case CFG:
      requireStopped(!running(), a.enabled ? "TAEN" : "TBEN");
      if (value == kRealTimeClock)
        notModelled(reg, value, "the real-time clock configuration");
      if (value != kFullWidth && value != kSplit)
        violation(reg, value, "configurations other than 0, 1 and 4 are reserved on the part");
      cfg_ = value;
      return;
    case TAMR:
      requireStopped(!a.enabled, "TAEN");
      a.mode = value;
      return;
    case TBMR:
      requireStopped(!b.enabled, "TBEN");
      b.mode = value;
      return;
    case CTL: {
      // Only a stopped half is started, so a read-modify-write of CTL that leaves the enable set
      // does not restart the count.
      if ((value & kEnableA) != 0 && !a.enabled)
        start(reg, value, a);
      if ((value & kEnableA) == 0)
        a.enabled = false;
      // In the 32-bit configuration timer A is the whole timer: B's enable does nothing.
      if (split() && (value & kEnableB) != 0 && !b.enabled)
        start(reg, value, b);
      if ((value & kEnableB) == 0)
        b.enabled = false;
      // Gives a half just stopped a time-out of kNever, so no event comes from it; for a running
      // half the same instant results again.
      schedule(a);
      schedule(b);
      // Keeps B's enable bit as written even in the 32-bit configuration, where half B does not
      // run. Whether a half runs is therefore judged by its enabled flag, not by ctl_.
      ctl_ = value;
      return;
    }
    case IMR:
      // Masking leaves ris_ alone: a time-out raised while masked still drives the interrupt line
      // once its bit is set here.
      imr_ = value;
      return;
    case ICR:
      // Ones clear and zeros keep: with ris_ at 0x101, writing 0x001 leaves 0x100.
      ris_ &= ~value;
      return;
    // While a half runs, a new load value is taken at its next reload.
    case TAILR:
      a.load = value;
      return;
    case TBILR:
      b.load = value;
      return;
    case TAMATCHR:
      matchA_ = value;
      return;
    case TBMATCHR:
      matchB_ = value;
      return;
    // And a new prescaler when the half is next enabled.
    case TAPR:
      a.prescale = value;
      return;
    case TBPR:
      b.prescale = value;
      return;
    case TAPMR:
      prescaleMatchA_ = value;
      return;
    case TBPMR:
      prescaleMatchB_ = value;
      return;
    default:
      return;
  }
}

Picos Timer::nextEvent() const {
  // A stopped half holds kNever, the largest Picos, so the minimum picks the running one.
  const Picos next = std::min(halves_[0].timeoutAt, halves_[1].timeoutAt);
  return chip_.external(next) ? next : kNever;
}

// The count gets to its end: the time-out is raised; periodic, the count starts again on the tick
// after, from the load value then; one-shot, the half stops and clears its enable.
void Timer::timeout(Half& h, std::uint32_t flag) {
  ris_ |= flag;
  if ((h.mode & kModeMask) == kPeriodic) {
    // The extra tick is the reload: a load of 9 times out at ticks 9, 19 and 29. Stepping from the
    // old periodTick rather than from the present time keeps the periods exact. The old period is
    // needed here, so the new load is taken only afterwards.
    h.periodTick += h.period + 1;
    h.period = h.load & countMask();
  } else {
    h.enabled = false;
    // Firmware polling CTL sees the one-shot end. The flag also tells which half this is, so it
    // must match `h`.
    ctl_ &= ~(flag == kTimeoutA ? kEnableA : kEnableB);
  }
  schedule(h);
}

// Handles one time-out per call. When both fall at the same instant A goes first, and B's
// timeoutAt stays due for the next call. Call it only when a time-out is due, as with both halves
// stopped the comparison would still choose A.
void Timer::runEvent() {
  Half& a = halves_[0];
  Half& b = halves_[1];
  if (a.timeoutAt <= b.timeoutAt)
    timeout(a, kTimeoutA);
  else
    timeout(b, kTimeoutB);
}

void Timer::clockChanged(std::uint32_t, std::uint32_t toHz) {
  for (Half& h : halves_) {
    if (!h.enabled)
      continue;
    // Ticks already counted are kept, so the count does not jump; only the instant of the time-out
    // moves. With 100 undivided ticks left, going from 16 MHz to 80 MHz shortens the wait from
    // 6.25 to 1.25 microseconds.
    h.ticks.changeRate(chip_.now(), toHz);
    schedule(h);
  }
}

}  // namespace sim
