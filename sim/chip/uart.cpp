#include "chip/uart.h"

#include <array>

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t DR = 0x000, RSR = 0x004, FR = 0x018, IBRD = 0x024, FBRD = 0x028,
                        LCRH = 0x02C, CTL = 0x030, IFLS = 0x034, IM = 0x038, RIS = 0x03C,
                        MIS = 0x040, ICR = 0x044;

// Interrupt sources (IM, RIS, MIS, ICR).
constexpr std::uint32_t kRxInt = 1u << 4, kTxInt = 1u << 5, kRxTimeout = 1u << 6,
                        kFramingInt = 1u << 7, kOverrunInt = 1u << 10;
constexpr std::uint32_t kSources = 0x17F2u;
// The parity and break error interrupts never come, as on the part, from a terminal that sends
// neither parity nor breaks; the clear-to-send interrupt (bit 1) and that of bit 12 are not
// modelled.
constexpr std::uint32_t kModelledSources = 0x07F0u;

// Flags (FR).
constexpr std::uint32_t kBusy = 1u << 3, kRxEmpty = 1u << 4, kTxFull = 1u << 5, kRxFull = 1u << 6,
                        kTxEmpty = 1u << 7;
// Receive status in the data word and in RSR.
constexpr std::uint16_t kFramingError = 1u << 8, kOverrunError = 1u << 11;

// Control (CTL): enable, transmit and receive enables; every other mode is not modelled.
constexpr std::uint32_t kUartEn = 1u << 0, kTxe = 1u << 8, kRxe = 1u << 9;
constexpr std::uint32_t kCtlModes = 0x0000C8BEu;  // SIR, smart card, EOT, HSE, LBE, RTS, flow

// Line control (LCRH).
constexpr std::uint32_t kBreak = 1u << 0, kParity = 1u << 1, kTwoStop = 1u << 3,
                        kFifoEnable = 1u << 4, kWordLengthShift = 5;
constexpr std::uint32_t kEightBits = 3u << kWordLengthShift;

// 32 bit times with nothing received and data in the FIFO raise the receive time-out.
constexpr unsigned kTimeoutBits = 32;

// The baud divisor in 64ths that the generator can use: IBRD 1 to 65535, no fraction at 65535.
constexpr std::uint32_t kLeastDivisor64 = 64, kGreatestDivisor64 = 0xFFFFu * 64;

constexpr Register kRegisters[] = {
    {DR, "DR", Access::data, 0, 0xFFu, 0xFFu},
    {RSR, "RSR", Access::data, 0, 0xFFu, 0xFFu},
    {FR, "FR", Access::readOnly, kRxEmpty | kTxEmpty, 0, 0},
    {IBRD, "IBRD", Access::readWrite, 0, 0xFFFFu, 0xFFFFu},
    {FBRD, "FBRD", Access::readWrite, 0, 0x3Fu, 0x3Fu},
    {LCRH, "LCRH", Access::readWrite, 0, 0xFFu, 0xFFu & ~kBreak, "sending a break"},
    {CTL, "CTL", Access::readWrite, kTxe | kRxe, kUartEn | kTxe | kRxe | kCtlModes,
     kUartEn | kTxe | kRxe,
     "IrDA, smart card, end of transmission, high speed, loopback or flow control"},
    // Both triggers at half full.
    {IFLS, "IFLS", Access::readWrite, 0x12u, 0x3Fu, 0x3Fu},
    {IM, "IM", Access::readWrite, 0, kSources, kModelledSources,
     "the clear-to-send interrupt and that of bit 12, whose events the model never makes"},
    {RIS, "RIS", Access::readOnly, 0, 0, 0},
    {MIS, "MIS", Access::readOnly, 0, 0, 0},
    {ICR, "ICR", Access::clearSources, 0, kSources, kSources},
};

constexpr std::array<const char*, 3> kNames{"UART0", "UART1", "UART2"};
constexpr std::array<const char*, 3> kWireNames{"uart0", "uart1", "uart2"};
constexpr std::array<unsigned, 5> kTriggerLevels{2, 4, 8, 12, 14};

}  // namespace

Uart::Uart(Chip& chip, unsigned port)
    : Peripheral(chip, kNames.at(port), kBase0 + port * 0x1000u, kRegisters),
      port_(port),
      gate_{1, port} {}

void Uart::reset() {
  ctl_ = resetValue(CTL);
  ibrd_ = resetValue(IBRD);
  fbrd_ = resetValue(FBRD);
  lcrh_ = lineLcrh_ = resetValue(LCRH);
  ifls_ = resetValue(IFLS);
  im_ = resetValue(IM);
  ris_ = resetValue(RIS);
  rsr_ = resetValue(RSR);
  divisor64_ = ibrd_ * 64u + fbrd_;
  rx_.clear();
  tx_.clear();
  shiftByte_ = 0;
  shiftStart_ = 0;
  shiftEnd_ = rxTimeoutAt_ = kNever;
  shiftGarbled_ = arrivalGarbled_ = false;
}

const char* Uart::wireName() const {
  return kWireNames[port_];
}

bool Uart::enabled() const {
  return (ctl_ & kUartEn) != 0;
}

std::uint32_t Uart::depth() const {
  return (lcrh_ & kFifoEnable) != 0 ? kFifoDepth : 1;
}

unsigned Uart::trigger(unsigned field) const {
  return field < kTriggerLevels.size() ? kTriggerLevels[field] : kTriggerLevels.back();
}

// A bit lasts 16 periods of the baud clock, whose divisor counts 64ths: computed for the whole run
// of bits at once, so that rounding does not add up.
Picos Uart::bitsTime(std::uint64_t bits) const {
  return picosOf(bits * divisor64_, 4ull * chip_.clockHz());
}

double Uart::baud() const {
  return divisor64_ == 0 ? 0.0 : 4.0 * chip_.clockHz() / divisor64_;
}

bool Uart::framesFor8N1() const {
  return (lineLcrh_ & (3u << kWordLengthShift)) == kEightBits && (lineLcrh_ & kParity) == 0 &&
         Terminal::inTolerance(baud());
}

std::uint32_t Uart::read(const Register& reg, bool effects) {
  switch (reg.offset) {
    case DR: {
      if (rx_.empty())
        return 0;
      const std::uint16_t word = rx_.front();
      if (effects) {
        rx_.pop_front();
        afterRead();
      }
      return word;
    }
    case RSR:
      return rsr_;
    case FR: {
      std::uint32_t flags = 0;
      if (!idle())
        flags |= kBusy;
      if (rx_.empty())
        flags |= kRxEmpty;
      if (tx_.size() >= depth())
        flags |= kTxFull;
      if (rx_.size() >= depth())
        flags |= kRxFull;
      if (tx_.empty())
        flags |= kTxEmpty;
      return flags;
    }
    case IBRD:
      return ibrd_;
    case FBRD:
      return fbrd_;
    case LCRH:
      return lcrh_;
    case CTL:
      return ctl_;
    case IFLS:
      return ifls_;
    case IM:
      return im_;
    case RIS:
      return ris_;
    case MIS:
      return ris_ & im_;
    default:
      return 0;
  }
}

bool Uart::pureRead(const Register& reg) const {
  return reg.offset != DR;
}

// The line settings (divisors, LCRH) are for a disabled UART. Changed while it is enabled, the
// part garbles only a character under way; with none on the line it simply takes them.
void Uart::write(const Register& reg, std::uint32_t value) {
  const auto whileEnabled = [&](const char* what) {
    if (enabled())
      caution(Caution::whileEnabled, reg, value,
              std::string("the UART is enabled (CTL UARTEN set)") + what);
  };
  switch (reg.offset) {
    case DR:
      if (tx_.size() >= depth()) {
        chip_.event(std::string("dropped ") + wireName() + " " + hex(value) +
                    ": transmit FIFO full");
        return;
      }
      tx_.push_back(static_cast<std::uint8_t>(value));
      if (tx_.size() > trigger(ifls_ & 7u))
        ris_ &= ~kTxInt;
      startShift();
      return;
    case RSR:
      rsr_ = 0;
      return;
    case IBRD:
      whileEnabled(": the part takes the divisor, which counts from the next LCRH write");
      ibrd_ = value;
      return;
    case FBRD:
      whileEnabled(": the part takes the divisor, which counts from the next LCRH write");
      fbrd_ = value;
      return;
    case LCRH:
      if (enabled()) {
        if (const std::string on = onLine(); !on.empty()) {
          violation(reg, value,
                    "the line settings change while " + on +
                        " (CTL UARTEN set): the part would garble that character");
        }
        checkDivisors(reg, value, ibrd_ * 64u + fbrd_, "the divisors it latches");
        whileEnabled(
            " and no character is on the line: the part takes the new settings for the "
            "next one");
      }
      lcrh_ = value;
      divisor64_ = ibrd_ * 64u + fbrd_;
      lineLcrh_ = value;
      // Without FIFOs each holds one character; switching them off drops what they held.
      while (rx_.size() > depth())
        rx_.pop_back();
      return;
    case CTL: {
      const bool wasEnabled = enabled();
      if ((value & kUartEn) != 0 && !wasEnabled)
        checkDivisors(reg, value, divisor64_, "the divisors latched at the last LCRH write");
      if ((value & kUartEn) == 0 && wasEnabled && shiftEnd_ != kNever) {
        chip_.event(std::string("cut ") + wireName() + " " + hex(shiftByte_) +
                    ": UARTEN cleared while the character was on the line");
        if (port_ == 0 && chip_.gpio[0].routed(1, Gpio::kUart))
          chip_.terminal.show(shiftByte_, false);
        shiftEnd_ = kNever;
      }
      ctl_ = value;
      startShift();
      return;
    }
    case IFLS:
      ifls_ = value;
      return;
    case IM:
      im_ = value;
      return;
    case ICR:
      ris_ &= ~value;
      return;
    default:
      return;
  }
}

// The baud generator runs only from a divisor of 1 to 65535: anything else, once the UART is
// enabled, leaves it neither sending nor receiving.
void Uart::checkDivisors(const Register& reg, std::uint32_t value, std::uint32_t divisor64,
                         const char* which) const {
  if (divisor64 >= kLeastDivisor64 && divisor64 <= kGreatestDivisor64)
    return;
  std::string what = std::string(which) + " (IBRD " + hex(divisor64 >> 6) + ", FBRD " +
                     hex(divisor64 & 63u) +
                     ") are outside 1 to 65535: the enabled UART's baud generator would not run";
  if (divisor64 != ibrd_ * 64u + fbrd_) {
    what += "; IBRD and FBRD as written (" + hex(ibrd_) + ", " + hex(fbrd_) +
            ") take effect only at the next LCRH write";
  }
  violation(reg, value, what);
}

// "a character being sent" or "one arriving", or empty when the line is quiet both ways.
std::string Uart::onLine() const {
  if (shiftEnd_ != kNever)
    return "the character " + hex(shiftByte_) + " is being sent";
  if (port_ == 0 && receiving() && chip_.terminal.arriving(chip_.now()))
    return "a character is arriving";
  return "";
}

void Uart::startShift() {
  if (shiftEnd_ != kNever || tx_.empty() || !enabled() || (ctl_ & kTxe) == 0)
    return;
  const bool wasAbove = tx_.size() > trigger(ifls_ & 7u);
  shiftByte_ = tx_.front();
  tx_.pop_front();
  if (wasAbove && tx_.size() <= trigger(ifls_ & 7u))
    ris_ |= kTxInt;
  const unsigned dataBits = 5 + ((lineLcrh_ >> kWordLengthShift) & 3u);
  const bool parity = (lineLcrh_ & kParity) != 0;
  const unsigned stopBits = (lineLcrh_ & kTwoStop) != 0 ? 2 : 1;
  shiftStart_ = chip_.now();
  shiftEnd_ = chip_.now() + bitsTime(1 + dataBits + (parity ? 1 : 0) + stopBits);
  if (chip_.probe != nullptr && port_ == 0 && chip_.gpio[0].routed(1, Gpio::kUart)) {
    int parityBit = -1;
    if (parity) {
      // Even parity (EPS) makes the count of ones even; odd parity makes it odd.
      const bool even = (lineLcrh_ & (1u << 2)) != 0;
      const int ones = __builtin_popcount(shiftByte_ & ((1u << dataBits) - 1u));
      parityBit = (ones % 2 == 1) == even ? 1 : 0;
    }
    chip_.probe->uartCharacter(port_, true, shiftStart_, bitsTime(1), shiftByte_, dataBits,
                               parityBit, stopBits);
  }
}

void Uart::finishShift() {
  shiftEnd_ = kNever;
  const bool rateChanged = shiftGarbled_;
  shiftGarbled_ = false;
  if (port_ == 0 && chip_.gpio[0].routed(1, Gpio::kUart)) {
    const bool framed = framesFor8N1() && !rateChanged;
    if (rateChanged) {
      chip_.event(std::string("garbled ") + wireName() + " " + hex(shiftByte_) +
                  ": the system clock changed rate while it was sent");
    } else if (!framed) {
      chip_.event(std::string("garbled ") + wireName() + " " + hex(shiftByte_) + ": sent at " +
                  std::to_string(static_cast<long>(baud())) + " baud with LCRH " + hex(lineLcrh_) +
                  ", the terminal reads 115200 8-N-1");
    }
    chip_.terminal.show(shiftByte_, framed);
  } else {
    chip_.event(std::string("unsent ") + wireName() + " " + hex(shiftByte_) +
                (port_ == 0 ? ": PA1 does not carry UART0's transmit signal"
                            : ": its pins are on a port the model lacks"));
  }
  startShift();
}

bool Uart::receiving() const {
  return chip_.sysctl.gateReady(gate_) && enabled() && (ctl_ & kRxe) != 0 &&
         chip_.gpio[0].routed(0, Gpio::kUart);
}

void Uart::arrive(std::uint8_t byte) {
  if (!receiving()) {
    chip_.event(std::string("lost ") + wireName() + " " + hex(byte) +
                ": receiver off (clock gate, UARTEN, RXE or PA0 routing)");
    return;
  }
  if (rx_.size() >= depth()) {
    ris_ |= kOverrunInt;
    rsr_ |= kOverrunError >> 8;
    chip_.event(std::string("lost ") + wireName() + " " + hex(byte) + ": receive FIFO full");
    return;
  }
  std::uint16_t word = byte;
  const bool rateChanged = arrivalGarbled_;
  arrivalGarbled_ = false;
  if (!framesFor8N1() || rateChanged) {
    word |= kFramingError;
    rsr_ |= kFramingError >> 8;
    ris_ |= kFramingInt;
    chip_.event(std::string("framing-error ") + wireName() + " " + hex(byte) +
                ": the UART runs at " + std::to_string(static_cast<long>(baud())) + " baud, LCRH " +
                hex(lineLcrh_));
  }
  rx_.push_back(word);
  if ((lcrh_ & kFifoEnable) == 0 || rx_.size() >= trigger((ifls_ >> 3) & 7u))
    ris_ |= kRxInt;
  rxTimeoutAt_ = chip_.now() + bitsTime(kTimeoutBits);
}

void Uart::afterRead() {
  const bool belowTrigger =
      (lcrh_ & kFifoEnable) != 0 ? rx_.size() < trigger((ifls_ >> 3) & 7u) : rx_.empty();
  if (belowTrigger)
    ris_ &= ~kRxInt;
  if (rx_.empty()) {
    ris_ &= ~kRxTimeout;
    rxTimeoutAt_ = kNever;
  }
}

void Uart::clockChanged(std::uint32_t fromHz, std::uint32_t toHz) {
  const Picos now = chip_.now();
  // What is left of a character or a time-out: the same count of baud clocks at the new rate.
  const auto rescale = [&](Picos& at) {
    if (at != kNever && at > now)
      at = now + rescaled(at - now, fromHz, toHz);
  };
  if (shiftEnd_ != kNever)
    shiftGarbled_ = true;
  if (port_ == 0 && receiving() && chip_.terminal.arriving(now))
    arrivalGarbled_ = true;
  rescale(shiftEnd_);
  rescale(rxTimeoutAt_);
}

void Uart::receiveTimeout() {
  rxTimeoutAt_ = kNever;
  if (!rx_.empty())
    ris_ |= kRxTimeout;
}

Picos Uart::nextEvent() const {
  Picos next = shiftEnd_;
  if (chip_.external(rxTimeoutAt_))
    next = std::min(next, rxTimeoutAt_);
  if (port_ == 0 && chip_.external(chip_.terminal.nextArrival()))
    next = std::min(next, chip_.terminal.nextArrival());
  return next;
}

bool Uart::eventMayInterrupt(Picos at) const {
  // A sent character can only set the transmit interrupt; a time-out its own; an arrival any
  // receive source.
  return (shiftEnd_ == at && (im_ & kTxInt) != 0) ||
         (rxTimeoutAt_ == at && (im_ & kRxTimeout) != 0) ||
         (port_ == 0 && chip_.terminal.nextArrival() == at && im_ != 0);
}

void Uart::runEvent() {
  // One event per call, earliest first; on a tie the arrival goes last, so a character that
  // completes at the same instant as a time-out does not cancel it.
  if (shiftEnd_ <= chip_.now()) {
    finishShift();
  } else if (rxTimeoutAt_ <= chip_.now()) {
    receiveTimeout();
  } else if (port_ == 0 && chip_.terminal.nextArrival() <= chip_.now()) {
    arrive(chip_.terminal.takeArrival());
  }
}

}  // namespace sim
