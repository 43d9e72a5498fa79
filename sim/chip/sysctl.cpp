/*
 * Derives the system clock from RCC and RCC2, times the start of the main oscillator and the PLL's
 * lock, and tracks the peripheral clock gates. A write to either clock register goes through
 * writeClock(), which checks the new pair as a whole, tells the chip of a new rate and only then
 * stores it. nextEvent() and runEvent() carry the two waits: the oscillator coming up can start
 * the PLL's lock time through followPll(). moscRunning_ and pllLocked_ are the real state; ris_
 * only latches that they came about, so firmware clearing it through MISC stops nothing.
 */
#include "chip/sysctl.h"

#include <algorithm>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t DC1 = 0x010, DC2 = 0x014, DC4 = 0x01C, RIS = 0x050, MISC = 0x058,
                        RCC = 0x060, RCC2 = 0x070, RCGC0 = 0x100, RCGC1 = 0x104, RCGC2 = 0x108;

// What the chip has, as its capability registers report it; the gating registers have a bit
// for each of these and nothing else.
constexpr std::uint32_t kHasGate0 = 0x13330F48u;  // watchdogs, hibernation, ADCs, PWM, CAN
constexpr std::uint32_t kHasGate1 =
    0x030F5337u;  // UART0-2, SSI0-1, QEI, I2C, timers 0-3, comparators
constexpr std::uint32_t kHasGate2 = 0x0001203Fu;  // GPIO A-F, uDMA, USB
constexpr std::uint32_t kDc1 = 0x13332FFFu;
constexpr std::uint32_t kDc4 = 0x000030BFu;

constexpr std::uint32_t kRisPllLock = 1u << 6, kRisMoscUp = 1u << 8;

// RCC fields.
constexpr std::uint32_t kMoscDis = 1u << 0;
constexpr unsigned kOscSrcShift = 4, kXtalShift = 6;
constexpr std::uint32_t kBypass = 1u << 11, kPwrDn = 1u << 13, kUseSysDiv = 1u << 22;
constexpr unsigned kSysDivShift = 23;
constexpr std::uint32_t kRccReset = 0x078E3AD1u;
constexpr std::uint32_t kRccReserved = 0xF021C00Eu;  // bits 1-3, 14-16, 21, 28-31
// RCC2 fields.
constexpr std::uint32_t kRcc2Reset = 0x07C06810u;
constexpr std::uint32_t kUseRcc2 = 1u << 31, kDiv400 = 1u << 30, kSysDiv2Lsb = 1u << 22;
constexpr std::uint32_t kBypass2 = 1u << 11, kPwrDn2 = 1u << 13;
// USERCC2, DIV400, SYSDIV2, SYSDIV2LSB, USBPWRDN, PWRDN2, BYPASS2, OSCSRC2. The USB PLL's power
// (bit 14) feeds only the USB block, which the model lacks: any value is as good as another.
constexpr std::uint32_t kRcc2Writable = 0xDFC06870u;

constexpr std::uint32_t kMainOscillator = 0, kInternal = 1, kInternalQuarter = 2;

constexpr Register kRegisters[] = {
    {DC1, "DC1", Access::readOnly, kDc1, 0, 0},
    {DC2, "DC2", Access::readOnly, kHasGate1, 0, 0},
    {DC4, "DC4", Access::readOnly, kDc4, 0, 0},
    {RIS, "RIS", Access::readOnly, 0, 0, 0},
    {MISC, "MISC", Access::writeClear, 0, kRisPllLock | kRisMoscUp, kRisPllLock | kRisMoscUp},
    // The PWM divider and the sleep gating matter only to blocks the model lacks (PWM, sleep):
    // any value is as good as another here.
    {RCC, "RCC", Access::readWrite, kRccReset, ~kRccReserved, ~kRccReserved},
    {RCC2, "RCC2", Access::readWrite, kRcc2Reset, kRcc2Writable, kRcc2Writable},
    {RCGC0, "RCGC0", Access::readWrite, 0, kHasGate0, kHasGate0},
    {RCGC1, "RCGC1", Access::readWrite, 0, kHasGate1, kHasGate1},
    {RCGC2, "RCGC2", Access::readWrite, 0, kHasGate2, kHasGate2},
};

std::string megahertz(std::uint64_t hz) {
  std::string text = std::to_string(hz / 1'000'000);
  if (const std::uint64_t rest = hz % 1'000'000; rest != 0) {
    // Adding 1,000,000 keeps the fraction's leading zeros: 3,050,000 Hz has a rest of 50,000,
    // giving 1050000, then 050000, then 05, so 3.05 MHz. The rest is not zero, so the trimming
    // stops at a digit.
    std::string fraction = std::to_string(1'000'000 + rest).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    text += "." + fraction;
  }
  return text + " MHz";
}

}  // namespace

Sysctl::Sysctl(Chip& chip) : Peripheral(chip, "SYSCTL", kBase, kRegisters) {}

void Sysctl::reset() {
  rcc_ = resetValue(RCC);
  rcc2_ = resetValue(RCC2);
  ris_ = resetValue(RIS);
  moscRunning_ = false;
  moscUpAt_ = kNever;
  pllLocked_ = false;
  pllLockAt_ = kNever;
  // This must agree with kRccReset, whose source field is 1 with BYPASS set and USESYSDIV clear:
  // the internal oscillator, undivided. It comes before gateDelay_, which is worked out from it.
  clockHz_ = kInternalHz;
  gateDelay_ = clocksToPicos(kGateDelayClocks, clockHz_);
  for (unsigned index = 0; index < rcgc_.size(); ++index)
    rcgc_[index] = resetValue(RCGC0 + index * 4);
  openedAt_ = {};
}

std::uint32_t Sysctl::read(const Register& reg, bool) {
  switch (reg.offset) {
    case DC1:
    case DC2:
    case DC4:
      return reg.reset;
    case RIS:
      return ris_;
    case RCC:
      return rcc_;
    case RCC2:
      return rcc2_;
    case RCGC0:
    case RCGC1:
    case RCGC2:
      return rcgc_[(reg.offset - RCGC0) / 4];
    default:
      return 0;  // MISC reads as zero
  }
}

void Sysctl::write(const Register& reg, std::uint32_t value) {
  switch (reg.offset) {
    case MISC:
      ris_ &= ~value;
      break;
    case RCC:
      // The register not written contributes its held value, so clockFor() sees the pair as it
      // would stand after the write.
      writeClock(reg, value, rcc2_, value);
      break;
    case RCC2:
      writeClock(reg, rcc_, value, value);
      break;
    default: {
      const unsigned index = (reg.offset - RCGC0) / 4;
      // Only bits going from 0 to 1 get a new opening time: with 0x1 held, writing 0x3 times bit 1
      // alone, and a gate already open does not start its delay again.
      const std::uint32_t opened = value & ~rcgc_[index];
      for (unsigned bit = 0; bit < 32; ++bit) {
        if ((opened >> bit) & 1u)
          openedAt_[index][bit] = chip_.now();
      }
      rcgc_[index] = value;
      break;
    }
  }
}

Sysctl::Selected Sysctl::selected(std::uint32_t rcc, std::uint32_t rcc2) {
  // With USERCC2 set, source, bypass and power-down all come from RCC2, whose source field is
  // three bits wide instead of two.
  if ((rcc2 & kUseRcc2) != 0)
    return {(rcc2 >> kOscSrcShift) & 7u, (rcc2 & kBypass2) != 0, (rcc2 & kPwrDn2) != 0};
  return {(rcc >> kOscSrcShift) & 3u, (rcc & kBypass) != 0, (rcc & kPwrDn) != 0};
}

std::uint32_t Sysctl::oscillatorHz(const Register& reg, std::uint32_t value,
                                   unsigned source) const {
  switch (source) {
    case kMainOscillator:
      if (!moscRunning_) {
        violation(reg, value,
                  "the main oscillator is selected before it runs (RIS bit 8 not yet set): the "
                  "part's system clock would stop");
      }
      return kCrystalHz;
    case kInternal:
      return kInternalHz;
    case kInternalQuarter:
      return kInternalHz / 4;
    case 3:
      notModelled(reg, value, "the low-frequency internal oscillator as the system clock");
    default:
      notModelled(reg, value, "oscillator sources 4 to 7 (OSCSRC2)");
  }
}

// The rate RCC and RCC2 give the core, or a stop where the part would lose its clock or run it
// faster than it can. With USERCC2 the divider is SYSDIV2 (with SYSDIV2LSB below it under
// DIV400); the PLL always divides, an oscillator only with RCC's USESYSDIV.
std::uint32_t Sysctl::clockFor(const Register& reg, std::uint32_t value, std::uint32_t rcc,
                               std::uint32_t rcc2) const {
  const Selected s = selected(rcc, rcc2);
  const bool useRcc2 = (rcc2 & kUseRcc2) != 0;
  const char* bypassName = useRcc2 ? "BYPASS2" : "BYPASS";
  const std::uint64_t sysdiv =
      useRcc2 ? (rcc2 >> kSysDivShift) & 0x3Fu : (rcc >> kSysDivShift) & 0xFu;
  std::uint64_t hz = 0;
  if (s.bypass) {
    hz = oscillatorHz(reg, value, s.source);
    if ((rcc & kUseSysDiv) != 0)
      hz /= sysdiv + 1;
  } else {
    if (s.pllOff) {
      violation(reg, value,
                std::string("the PLL is selected (") + bypassName +
                    " clear) while it is powered "
                    "down (" +
                    (useRcc2 ? "PWRDN2" : "PWRDN") + ")");
    }
    if (s.source != kMainOscillator && s.source != kInternal) {
      notModelled(reg, value,
                  "the PLL from the internal oscillator / 4 or the low-frequency oscillator");
    }
    if (s.source == kMainOscillator && ((rcc >> kXtalShift) & 0x1Fu) != kCrystalXtal) {
      notModelled(reg, value,
                  "the PLL from a crystal that XTAL does not name (the board's 16 MHz crystal is "
                  "XTAL 0x15)");
    }
    if (!pllLocked_) {
      violation(reg, value,
                std::string("the PLL is selected (") + bypassName +
                    " clear) before it has locked (RIS bit 6 set): the part's clock would run "
                    "from an unsettled PLL");
    }
    // Under DIV400 the extra low bit makes a 7-bit divider on the undivided PLL: SYSDIV2 2 with
    // the low bit set is 5, so divide by 6. Otherwise the PLL is halved first, and a divider field
    // of 3 gives kPllHz / 8.
    if (useRcc2 && (rcc2 & kDiv400) != 0)
      hz = kPllHz / ((sysdiv << 1 | ((rcc2 & kSysDiv2Lsb) != 0 ? 1u : 0u)) + 1);
    else if (useRcc2 || (rcc & kUseSysDiv) != 0)
      hz = kPllHz / 2 / (sysdiv + 1);
    else
      hz = kPllHz / 2;
  }
  if (hz > kMaxClockHz) {
    violation(reg, value,
              "the system clock would run at " + megahertz(hz) + ", faster than the part's " +
                  megahertz(kMaxClockHz));
  }
  return static_cast<std::uint32_t>(hz);
}

void Sysctl::writeClock(const Register& reg, std::uint32_t rcc, std::uint32_t rcc2,
                        std::uint32_t value) {
  const Selected before = selected(rcc_, rcc2_);
  const Selected after = selected(rcc, rcc2);
  // Only a change of MOSCDIS counts, here and below: writing it again as it stands neither stops
  // the oscillator nor restarts its start-up time.
  if ((rcc & kMoscDis) != 0 && (rcc_ & kMoscDis) == 0) {
    if (after.source == kMainOscillator)
      violation(reg, value, "it stops the main oscillator the system clock runs from");
    moscRunning_ = false;
    moscUpAt_ = kNever;
  }
  if ((rcc & kMoscDis) == 0 && (rcc_ & kMoscDis) != 0)
    moscUpAt_ = chip_.now() + kCrystalStart;
  // A new reference (another source or crystal) makes a running PLL lock again.
  const std::uint32_t xtalMask = 0x1Fu << kXtalShift;
  // The lock is dropped before clockFor() runs, so one write cannot change the reference and go on
  // using the PLL; firmware has to bypass the PLL and select it again after the lock.
  if (!after.pllOff && (before.source != after.source || ((rcc ^ rcc_) & xtalMask) != 0)) {
    pllLocked_ = false;
    pllLockAt_ = kNever;
  }
  if (after.pllOff) {
    pllLocked_ = false;
    pllLockAt_ = kNever;
  }
  const std::uint32_t hz = clockFor(reg, value, rcc, rcc2);
  if (hz != clockHz_) {
    // Both rates are passed on, so that work under way can be rescaled as Ssi::clockChanged()
    // does; clockHz_ keeps the old one until both calls return.
    chip_.clockChanged(clockHz_, hz);
    chip_.dwt.clockChanging();
    clockHz_ = hz;
    gateDelay_ = clocksToPicos(kGateDelayClocks, clockHz_);
  }
  rcc_ = rcc;
  rcc2_ = rcc2;
  // followPll() reads the stored registers, so it has to come after they are replaced.
  followPll();
}

// Starts the lock time once the PLL has power and a running reference. The test for kNever keeps a
// wait under way from being pushed back by each further clock write.
void Sysctl::followPll() {
  const Selected s = selected(rcc_, rcc2_);
  const bool reference = s.source == kInternal || (s.source == kMainOscillator && moscRunning_);
  if (s.pllOff || !reference) {
    pllLocked_ = false;
    pllLockAt_ = kNever;
  } else if (!pllLocked_ && pllLockAt_ == kNever) {
    pllLockAt_ = chip_.now() + kPllLock;
  }
}

Picos Sysctl::nextEvent() const {
  return std::min(moscUpAt_, pllLockAt_);
}

void Sysctl::runEvent() {
  // One event a call: if both are due the oscillator goes first, and the PLL's time stays in place
  // for the next call.
  if (moscUpAt_ <= chip_.now()) {
    moscUpAt_ = kNever;
    moscRunning_ = true;
    ris_ |= kRisMoscUp;
    // The PLL may have been powered earlier with this oscillator as its source; its lock time can
    // only start now.
    followPll();
  } else if (pllLockAt_ <= chip_.now()) {
    pllLockAt_ = kNever;
    pllLocked_ = true;
    ris_ |= kRisPllLock;
  }
}

bool Sysctl::gateOpen(Gate gate) const {
  return ((rcgc_[gate.index] >> gate.bit) & 1u) != 0;
}

bool Sysctl::gateReady(Gate gate) const {
  // An open gate is ready only kGateDelayClocks later. The delay is kept at the present clock
  // rate, so a rate change in between alters the whole wait, not just the rest.
  return gateOpen(gate) && chip_.now() >= openedAt_[gate.index][gate.bit] + gateDelay_;
}

std::string Sysctl::gateName(Gate gate) {
  return "RCGC" + std::to_string(gate.index) + " bit " + std::to_string(gate.bit);
}

}  // namespace sim
