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

// Flags (FR).
constexpr std::uint32_t kBusy = 1u << 3, kRxEmpty = 1u << 4, kTxFull = 1u << 5, kRxFull = 1u << 6,
                        kTxEmpty = 1u << 7;
// Receive status in the data word and in RSR.
constexpr std::uint16_t kFramingError = 1u << 8, kOverrunError = 1u << 11;

// Control (CTL): enable, transmit and receive enables; every other mode is not modelled.
constexpr std::uint32_t kUartEn = 1u << 0, kTxe = 1u << 8, kRxe = 1u << 9;
constexpr std::uint32_t kCtlModes = 0x0000C8BEu;  // SIR, smart card, EOT, HSE, LBE, RTS, flow
constexpr std::uint32_t kCtlReset = kTxe | kRxe;

// Line control (LCRH).
constexpr std::uint32_t kBreak = 1u << 0, kParity = 1u << 1, kTwoStop = 1u << 3,
                        kFifoEnable = 1u << 4, kWordLengthShift = 5;
constexpr std::uint32_t kEightBits = 3u << kWordLengthShift;

constexpr std::uint32_t kIflsReset = 0x12u;  // both triggers at half full
// 32 bit times with nothing received and data in the FIFO raise the receive time-out.
constexpr unsigned kTimeoutBits = 32;

constexpr Register kRegisters[] = {
    {DR, "DR", 0xFFu, Access::data},
    {RSR, "RSR", 0xFFu, Access::data},
    {FR, "FR", 0, Access::readOnly},
    {IBRD, "IBRD", 0xFFFFu, Access::readWrite},
    {FBRD, "FBRD", 0x3Fu, Access::readWrite},
    {LCRH, "LCRH", 0xFFu, Access::readWrite},
    {CTL, "CTL", kUartEn | kTxe | kRxe | kCtlModes, Access::readWrite},
    {IFLS, "IFLS", 0x3Fu, Access::readWrite},
    {IM, "IM", kSources, Access::readWrite},
    {RIS, "RIS", 0, Access::readOnly},
    {MIS, "MIS", 0, Access::readOnly},
    {ICR, "ICR", kSources, Access::writeClear},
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
  ctl_ = kCtlReset;
  ibrd_ = fbrd_ = lcrh_ = im_ = ris_ = rsr_ = divisor64_ = lineLcrh_ = 0;
  ifls_ = kIflsReset;
  rx_.clear();
  tx_.clear();
  shiftByte_ = 0;
  shiftStart_ = 0;
  shiftEnd_ = rxTimeoutAt_ = kNever;
}

const char* Uart::wireName() const {
  return kWireNames[port_];
}

bool Uart::enabled() const {
  return (ctl_ & kUartEn) != 0;
}

bool Uart::running() const {
  return enabled() && divisor64_ != 0;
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

void Uart::write(const Register& reg, std::uint32_t value) {
  const auto requireDisabled = [&] {
    if (enabled()) {
      violation(reg, value,
                "the line settings change only while the UART is disabled (CTL UARTEN clear); "
                "the part would garble the characters on the line");
    }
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
      requireDisabled();
      ibrd_ = value;
      return;
    case FBRD:
      requireDisabled();
      fbrd_ = value;
      return;
    case LCRH:
      requireDisabled();
      if ((value & kBreak) != 0)
        notModelled(reg, value, "sending a break");
      lcrh_ = value;
      divisor64_ = ibrd_ * 64u + fbrd_;
      lineLcrh_ = value;
      if (ibrd_ == 0 || (ibrd_ == 0xFFFFu && fbrd_ != 0)) {
        violation(reg, value,
                  "the divisors latched with it (IBRD " + hex(ibrd_) + ", FBRD " + hex(fbrd_) +
                      ") are outside 1 to 65535: the baud generator would not run");
      }
      // Without FIFOs each holds one character; switching them off drops what they held.
      while (rx_.size() > depth())
        rx_.pop_back();
      return;
    case CTL: {
      if ((value & kCtlModes) != 0)
        notModelled(reg, value, "IrDA, smart card, high speed, loopback or flow control");
      const bool wasEnabled = enabled();
      if ((value & kUartEn) != 0 && !wasEnabled && divisor64_ == 0) {
        violation(reg, value,
                  "the UART is enabled before any LCRH write has latched a baud divisor: it "
                  "would neither send nor receive");
      }
      if ((value & kUartEn) == 0 && wasEnabled && shiftEnd_ != kNever) {
        chip_.event(std::string("cut ") + wireName() + " " + hex(shiftByte_) +
                    ": UARTEN cleared while the character was on the line");
        if (port_ == 0 && chip_.gpioA.routed(1, Gpio::kUart))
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
  if (chip_.probe != nullptr && port_ == 0 && chip_.gpioA.routed(1, Gpio::kUart)) {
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
  if (port_ == 0 && chip_.gpioA.routed(1, Gpio::kUart)) {
    const bool framed = framesFor8N1();
    if (!framed) {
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
         chip_.gpioA.routed(0, Gpio::kUart);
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
  if (!framesFor8N1()) {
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
