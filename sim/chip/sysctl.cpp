#include "chip/sysctl.h"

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
constexpr unsigned kOscSrcShift = 4;
constexpr std::uint32_t kBypass = 1u << 11, kPwrDn = 1u << 13, kUseSysDiv = 1u << 22;
constexpr unsigned kSysDivShift = 23;
constexpr std::uint32_t kRccReset = 0x078E3AD1u;
constexpr std::uint32_t kRccReserved = 0xF021C00Eu;  // bits 1-3, 14-16, 21, 28-31
constexpr std::uint32_t kRcc2Reset = 0x07C06810u;
constexpr std::uint32_t kUseRcc2 = 1u << 31;

constexpr Register kRegisters[] = {
    {DC1, "DC1", Access::readOnly, kDc1, 0, 0},
    {DC2, "DC2", Access::readOnly, kHasGate1, 0, 0},
    {DC4, "DC4", Access::readOnly, kDc4, 0, 0},
    {RIS, "RIS", Access::readOnly, 0, 0, 0},
    {MISC, "MISC", Access::writeClear, 0, kRisPllLock | kRisMoscUp, kRisPllLock | kRisMoscUp},
    // The crystal field, the PWM divider and the sleep gating matter only to blocks the model
    // lacks (the PLL, PWM, sleep): any value is as good as another here.
    {RCC, "RCC", Access::readWrite, kRccReset, ~kRccReserved, ~kRccReserved},
    // RCC2's fields count only once USERCC2 hands them the clock.
    {RCC2, "RCC2", Access::readWrite, kRcc2Reset, 0xFFFFFFFFu, ~kUseRcc2,
     "USERCC2 hands the clock to RCC2"},
    {RCGC0, "RCGC0", Access::readWrite, 0, kHasGate0, kHasGate0},
    {RCGC1, "RCGC1", Access::readWrite, 0, kHasGate1, kHasGate1},
    {RCGC2, "RCGC2", Access::readWrite, 0, kHasGate2, kHasGate2},
};

}  // namespace

Sysctl::Sysctl(Chip& chip) : Peripheral(chip, "SYSCTL", kBase, kRegisters) {}

void Sysctl::reset() {
  rcc_ = resetValue(RCC);
  rcc2_ = resetValue(RCC2);
  ris_ = resetValue(RIS);
  moscRunning_ = false;
  moscUpAt_ = kNever;
  clockHz_ = kInternalHz;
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
      writeRcc(reg, value);
      break;
    case RCC2:
      rcc2_ = value;
      break;
    default: {
      const unsigned index = (reg.offset - RCGC0) / 4;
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

// The rate RCC (with RCC2 unused) gives the core, or a stop where the part would lose its clock.
std::uint32_t Sysctl::clockFor(const Register& reg, std::uint32_t rcc) const {
  const std::uint32_t source = (rcc >> kOscSrcShift) & 3u;
  std::uint32_t hz = 0;
  switch (source) {
    case 0:
      if ((rcc & kMoscDis) != 0 || !moscRunning_) {
        violation(reg, rcc,
                  "the main oscillator is selected before it runs (RIS bit 8 not yet set): the "
                  "part's system clock would stop");
      }
      hz = kCrystalHz;
      break;
    case 1:
      hz = kInternalHz;
      break;
    case 2:
      hz = kInternalHz / 4;
      break;
    default:
      notModelled(reg, rcc, "the low-frequency internal oscillator as the system clock");
  }
  if ((rcc & kBypass) == 0) {
    if ((rcc & kPwrDn) != 0)
      violation(reg, rcc, "the PLL is selected (BYPASS clear) while it is powered down (PWRDN)");
    notModelled(reg, rcc, "the PLL as the system clock");
  }
  if ((rcc & kUseSysDiv) != 0)
    hz /= ((rcc >> kSysDivShift) & 0xFu) + 1u;
  return hz;
}

void Sysctl::writeRcc(const Register& reg, std::uint32_t value) {
  if ((value & kMoscDis) != 0 && (rcc_ & kMoscDis) == 0) {
    if (((value >> kOscSrcShift) & 3u) == 0)
      violation(reg, value, "it stops the main oscillator the system clock runs from");
    moscRunning_ = false;
    moscUpAt_ = kNever;
  }
  if ((value & kMoscDis) == 0 && (rcc_ & kMoscDis) != 0)
    moscUpAt_ = chip_.now() + kCrystalStart;
  const std::uint32_t hz = clockFor(reg, value);
  if (hz != clockHz_) {
    chip_.clockChanging(describe(reg) + " = " + hex(value));
    chip_.dwt.clockChanging();
    clockHz_ = hz;
  }
  rcc_ = value;
}

void Sysctl::runEvent() {
  moscUpAt_ = kNever;
  moscRunning_ = true;
  ris_ |= kRisMoscUp;
}

bool Sysctl::gateOpen(Gate gate) const {
  return ((rcgc_[gate.index] >> gate.bit) & 1u) != 0;
}

bool Sysctl::gateReady(Gate gate) const {
  return gateOpen(gate) &&
         chip_.now() >= openedAt_[gate.index][gate.bit] + clocksToPicos(kGateDelayClocks, clockHz_);
}

std::string Sysctl::gateName(Gate gate) {
  return "RCGC" + std::to_string(gate.index) + " bit " + std::to_string(gate.bit);
}

}  // namespace sim
