#include "chip/timer.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CFG = 0x000, TAMR = 0x004, TBMR = 0x008, CTL = 0x00C, IMR = 0x018,
                        RIS = 0x01C, MIS = 0x020, ICR = 0x024, TAILR = 0x028, TAR = 0x048,
                        TAV = 0x050;

constexpr std::uint32_t kModeMask = 3u, kOneShot = 1u, kPeriodic = 2u;
constexpr std::uint32_t kEnableB = 1u << 8;
constexpr std::uint32_t kSources = 0x0F1Fu;

constexpr Register kRegisters[] = {
    {CFG, "CFG", 0x7u, Access::readWrite},
    {TAMR, "TAMR", 0xFFFu, Access::readWrite},
    {TBMR, "TBMR", 0xFFFu, Access::readWrite},
    {CTL, "CTL", 0x4F7Fu, Access::readWrite},
    {IMR, "IMR", kSources, Access::readWrite},
    {RIS, "RIS", 0, Access::readOnly},
    {MIS, "MIS", 0, Access::readOnly},
    {ICR, "ICR", kSources, Access::writeClear},
    {TAILR, "TAILR", 0xFFFFFFFFu, Access::readWrite},
    {TAR, "TAR", 0, Access::readOnly},
    {TAV, "TAV", 0, Access::readOnly},
};

}  // namespace

Timer::Timer(Chip& chip) : Peripheral(chip, "TIMER0", kBase0, kRegisters) {}

void Timer::reset() {
  cfg_ = tamr_ = ctl_ = imr_ = ris_ = 0;
  tailr_ = loaded_ = 0xFFFFFFFFu;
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
      if (value != 0)
        notModelled(reg, value, "a configuration other than one 32-bit timer");
      cfg_ = value;
      return;
    case TAMR:
      requireStopped();
      tamr_ = value;
      return;
    case TBMR:
      if (value != 0)
        notModelled(reg, value, "subtimer B");
      return;
    case CTL: {
      if ((value & ~(kEnableA | kEnableB)) != 0)
        notModelled(reg, value, "stalling, trigger outputs, PWM and the real-time clock");
      if ((value & kEnableB) != 0)
        notModelled(reg, value, "subtimer B, which a 32-bit timer does not have");
      const bool starting = (value & kEnableA) != 0 && !running();
      if (starting) {
        const std::uint32_t mode = tamr_ & kModeMask;
        if (mode != kOneShot && mode != kPeriodic)
          notModelled(reg, value, "timer modes other than one-shot and periodic");
        if ((tamr_ & ~kModeMask) != 0)
          notModelled(reg, value, "the TAMR options " + hex(tamr_ & ~kModeMask));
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
      if ((value & ~kTimeoutA) != 0)
        notModelled(reg, value, "timer interrupts other than the time-out of subtimer A");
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
