#include "chip/timer.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CFG = 0x000, TAMR = 0x004, TBMR = 0x008, CTL = 0x00C, IMR = 0x018,
                        RIS = 0x01C, MIS = 0x020, ICR = 0x024, TAILR = 0x028, TAR = 0x048,
                        TAV = 0x050;

constexpr std::uint32_t kModeMask = 3u, kOneShot = 1u, kPeriodic = 2u, kCapture = 3u;
constexpr std::uint32_t kSources = 0x0F1Fu;

constexpr Register kRegisters[] = {
    {CFG, "CFG", Access::readWrite, 0, 0x7u, 0, "configurations other than one 32-bit timer"},
    {TAMR, "TAMR", Access::readWrite, 0, 0xFFFu, kModeMask,
     "timer A's mode options (counting up, match, capture and PWM settings, snapshots)"},
    {TBMR, "TBMR", Access::readWrite, 0, 0xFFFu, 0, "subtimer B"},
    {CTL, "CTL", Access::readWrite, 0, 0x4F7Fu, Timer::kEnableA,
     "subtimer B, stalling, trigger outputs, PWM and the real-time clock"},
    {IMR, "IMR", Access::readWrite, 0, kSources, Timer::kTimeoutA,
     "timer interrupts other than the time-out of subtimer A"},
    {RIS, "RIS", Access::readOnly, 0, 0, 0},
    {MIS, "MIS", Access::readOnly, 0, 0, 0},
    {ICR, "ICR", Access::clearSources, 0, kSources, kSources},
    {TAILR, "TAILR", Access::readWrite, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {TAR, "TAR", Access::readOnly, 0xFFFFFFFFu, 0, 0},
    {TAV, "TAV", Access::readOnly, 0xFFFFFFFFu, 0, 0},
};

}  // namespace

Timer::Timer(Chip& chip) : Peripheral(chip, "TIMER0", kBase0, kRegisters) {}

void Timer::reset() {
  cfg_ = resetValue(CFG);
  tamr_ = resetValue(TAMR);
  ctl_ = resetValue(CTL);
  imr_ = resetValue(IMR);
  ris_ = resetValue(RIS);
  tailr_ = loaded_ = resetValue(TAILR);
  loadedAt_ = 0;
  timeoutAt_ = kNever;
}

// The count falls by one per system clock from the value loaded, reaching zero that many clocks
// after the load.
std::uint32_t Timer::count() const {
  if (!running())
    return tailr_;
  const std::uint64_t elapsed = picosToClocks(chip_.now() - loadedAt_, chip_.clockHz());
  return elapsed >= loaded_ ? 0u : static_cast<std::uint32_t>(loaded_ - elapsed);
}

std::uint32_t Timer::read(const Register& reg, bool) {
  switch (reg.offset) {
    case CFG:
      return cfg_;
    case TAMR:
      return tamr_;
    case CTL:
      return ctl_;
    case IMR:
      return imr_;
    case RIS:
      return ris_;
    case MIS:
      return ris_ & imr_;
    case TAILR:
      return tailr_;
    case TAR:
    case TAV:
      return count();
    default:
      return 0;
  }
}

void Timer::write(const Register& reg, std::uint32_t value) {
  const auto requireStopped = [&] {
    if (running()) {
      violation(reg, value,
                "the timer is configured only while it is stopped (CTL TAEN clear); the part "
                "would count on with half-changed settings");
    }
  };
  switch (reg.offset) {
    case CFG:
      requireStopped();
      cfg_ = value;
      return;
    case TAMR:
      requireStopped();
      tamr_ = value;
      return;
    case CTL: {
      const bool starting = (value & kEnableA) != 0 && !running();
      if (starting) {
        const std::uint32_t mode = tamr_ & kModeMask;
        if (mode == kCapture)
          notModelled(reg, value, "the capture modes");
        if (mode != kOneShot && mode != kPeriodic) {
          violation(reg, value,
                    "TAMR's mode field is 0, which the part reserves: the timer would run in no "
                    "defined mode");
        }
        loaded_ = tailr_;
        loadedAt_ = chip_.now();
        timeoutAt_ = chip_.now() + clocksToPicos(loaded_, chip_.clockHz());
      }
      if ((value & kEnableA) == 0)
        timeoutAt_ = kNever;
      ctl_ = value;
      return;
    }
    case IMR:
      imr_ = value;
      return;
    case ICR:
      ris_ &= ~value;
      return;
    case TAILR:
      // While it runs, the new value is taken at the next reload.
      tailr_ = value;
      return;
    default:
      return;
  }
}

Picos Timer::nextEvent() const {
  return chip_.external(timeoutAt_) ? timeoutAt_ : kNever;
}

// The count passes zero: the time-out is raised, and one clock later the counter reloads.
void Timer::runEvent() {
  ris_ |= kTimeoutA;
  if ((tamr_ & kModeMask) == kPeriodic) {
    loaded_ = tailr_;
    loadedAt_ = timeoutAt_ + clocksToPicos(1, chip_.clockHz());
    timeoutAt_ = loadedAt_ + clocksToPicos(loaded_, chip_.clockHz());
  } else {
    timeoutAt_ = kNever;
    ctl_ &= ~kEnableA;
  }
}

}  // namespace sim
