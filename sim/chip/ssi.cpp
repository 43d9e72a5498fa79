/*
 * Models a serial port that shifts one frame at a time between a transmit and a receive FIFO. A
 * write to DR queues a frame; startShift() takes the oldest one and sets shiftEnd_, which
 * nextEvent() reports; at that time runEvent() delivers the received frame and starts the next.
 * shiftEnd_ doubles as the busy flag, kNever meaning that nothing is shifting. A push or pop is
 * followed by updateFifoInterrupts(), since the half-full and half-empty bits of ris_ follow the
 * fill levels.
 */
#include "chip/ssi.h"

#include "chip/chip.h"

namespace sim {

namespace {

constexpr std::uint32_t CR0 = 0x000, CR1 = 0x004, DR = 0x008, SR = 0x00C, CPSR = 0x010, IM = 0x014,
                        RIS = 0x018, MIS = 0x01C, ICR = 0x020;

constexpr unsigned kScrShift = 8;
constexpr std::uint32_t kFrameFormat = 3u << 4, kDataSize = 0xFu;
constexpr std::uint32_t kLoopback = 1u << 0, kEnable = 1u << 1, kSlave = 1u << 2,
                        kSlaveOutputOff = 1u << 3, kEndOfTransmission = 1u << 4;
constexpr std::uint32_t kTxEmpty = 1u << 0, kTxNotFull = 1u << 1, kRxNotEmpty = 1u << 2,
                        kRxFull = 1u << 3, kBusy = 1u << 4;
// Interrupt sources: receive overrun, receive time-out, receive half full, transmit half empty.
constexpr std::uint32_t kOverrun = 1u << 0, kTimeout = 1u << 1, kRxHalf = 1u << 2,
                        kTxHalf = 1u << 3;

// The slave output disable matters only to a slave. CPSR's bit 0 is not there: the part drops it.
constexpr Register kRegisters[] = {
    {CR0, "CR0", Access::readWrite, 0, 0xFFFFu, 0xFFFFu & ~kFrameFormat,
     "frame formats other than Motorola SPI"},
    {CR1, "CR1", Access::readWrite, 0,
     kLoopback | kEnable | kSlave | kSlaveOutputOff | kEndOfTransmission,
     kLoopback | kEnable | kSlaveOutputOff,
     "the port as a slave, and the end-of-transmission mode"},
    {DR, "DR", Access::data, 0, 0xFFFFu, 0xFFFFu},
    {SR, "SR", Access::readOnly, kTxEmpty | kTxNotFull, 0, 0},
    {CPSR, "CPSR", Access::readWrite, 0, 0xFEu, 0xFEu},
    {IM, "IM", Access::readWrite, 0, kOverrun | kTimeout | kRxHalf | kTxHalf,
     kOverrun | kRxHalf | kTxHalf, "the receive time-out interrupt"},
    {RIS, "RIS", Access::readOnly, kTxHalf, 0, 0},
    {MIS, "MIS", Access::readOnly, 0, 0, 0},
    {ICR, "ICR", Access::clearSources, 0, kOverrun | kTimeout, kOverrun | kTimeout},
};

}  // namespace

Ssi::Ssi(Chip& chip) : Peripheral(chip, "SSI0", kBase0, kRegisters) {}

void Ssi::reset() {
  cr0_ = resetValue(CR0);
  cr1_ = resetValue(CR1);
  cpsr_ = resetValue(CPSR);
  im_ = resetValue(IM);
  ris_ = resetValue(RIS);
  tx_.clear();
  rx_.clear();
  shifting_ = 0;
  shiftStart_ = 0;
  shiftEnd_ = kNever;
}

bool Ssi::enabled() const {
  return (cr1_ & kEnable) != 0;
}

unsigned Ssi::frameBits() const {
  return (cr0_ & kDataSize) + 1;
}

// The part's arithmetic: one bit every CPSR * (1 + SCR) system clocks.
Picos Ssi::bitTime() const {
  // CPSR 10 and CR0 0x0407 give 10 * (1 + 4) = 50 clocks a bit. The shift yields the rate alone
  // only because CR0 has nothing above bit 15.
  return clocksToPicos(std::uint64_t{cpsr_} * (1 + (cr0_ >> kScrShift)), chip_.clockHz());
}

std::uint32_t Ssi::read(const Register& reg, bool effects) {
  switch (reg.offset) {
    case CR0:
      return cr0_;
    case CR1:
      return cr1_;
    case DR: {
      if (rx_.empty())
        return 0;
      const std::uint32_t frame = rx_.front();
      // Without effects the frame stays queued, so looking at DR does not consume it.
      if (effects) {
        rx_.pop_front();
        updateFifoInterrupts();
      }
      return frame;
    }
    case SR: {
      std::uint32_t status = 0;
      if (tx_.empty())
        status |= kTxEmpty;
      if (tx_.size() < kFifoDepth)
        status |= kTxNotFull;
      if (!rx_.empty())
        status |= kRxNotEmpty;
      if (rx_.size() >= kFifoDepth)
        status |= kRxFull;
      if (shiftEnd_ != kNever || (!tx_.empty() && enabled()))
        status |= kBusy;
      return status;
    }
    case CPSR:
      return cpsr_;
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

bool Ssi::pureRead(const Register& reg) const {
  // Reading DR takes a frame out of the FIFO; the other registers read without side effects.
  return reg.offset != DR;
}

// The port is configured while disabled. Changed while it is enabled, the part clocks a frame
// under way with half-changed settings; with none under way the next frame simply uses them.
void Ssi::write(const Register& reg, std::uint32_t value) {
  const auto configuring = [&] {
    if (!enabled())
      return;
    if (shiftEnd_ != kNever) {
      violation(reg, value,
                "the port is configured while a frame is under way (CR1 SSE set, SR BSY): the "
                "part would clock it with half-changed settings");
    }
    caution(Caution::whileEnabled, reg, value,
            "the port is enabled (CR1 SSE set) and no frame is under way: the part takes the "
            "settings for the next frame");
  };
  switch (reg.offset) {
    case CR0:
      configuring();
      if ((value & kDataSize) < 3)
        violation(reg, value, "data sizes below 4 bits are reserved");
      cr0_ = value;
      return;
    case CR1:
      if ((value & kEnable) != 0 && !enabled() && cpsr_ < 2) {
        violation(reg, value,
                  "the port is enabled with no clock prescaler set (CPSR below 2): it has no bit "
                  "clock");
      }
      // Frames queued while the port was disabled start now. Clearing SSE does not cancel a frame
      // under way: shiftEnd_ stays set and runEvent() still delivers it.
      cr1_ = value;
      startShift();
      return;
    case DR:
      if (tx_.size() >= kFifoDepth) {
        chip_.event("dropped ssi0 " + hex(value) + ": transmit FIFO full");
        return;
      }
      // Bits above the frame size are dropped, with the size in force at this write: at 8 bits
      // 0x1A5 is queued as 0xA5.
      tx_.push_back(value & ((1u << frameBits()) - 1u));
      updateFifoInterrupts();
      startShift();
      return;
    case CPSR:
      configuring();
      cpsr_ = value;
      return;
    case IM:
      im_ = value;
      return;
    case ICR:
      // This cannot silence the FIFO sources: they are not among ICR's bits and go away only when
      // the fill level changes.
      ris_ &= ~value;
      return;
    default:
      return;
  }
}

void Ssi::startShift() {
  // These tests let callers try without checking first: a frame under way is never overwritten,
  // and runEvent() tries again when it ends.
  if (shiftEnd_ != kNever || tx_.empty() || !enabled())
    return;
  shifting_ = tx_.front();
  tx_.pop_front();
  updateFifoInterrupts();
  shiftStart_ = chip_.now();
  shiftEnd_ = chip_.now() + bitTime() * frameBits();
  if (chip_.probe != nullptr)
    chip_.probe->ssiFrame(shiftStart_, bitTime(), frameBits(), shifting_,
                          (cr1_ & kLoopback) != 0 ? shifting_ : 0u);
}

void Ssi::runEvent() {
  // Cleared first, or startShift() below would take the port for busy and the next queued frame
  // would not start.
  shiftEnd_ = kNever;
  const std::uint32_t frame = (cr1_ & kLoopback) != 0 ? shifting_ : 0u;
  if (rx_.size() >= kFifoDepth) {
    ris_ |= kOverrun;
    chip_.event("lost ssi0 " + hex(frame) + ": receive FIFO full");
  } else {
    rx_.push_back(frame);
  }
  updateFifoInterrupts();
  startShift();
}

void Ssi::clockChanged(std::uint32_t fromHz, std::uint32_t toHz) {
  const Picos now = chip_.now();
  // Only the time still to run is stretched or shrunk: 4 us left become 2 us when the clock
  // doubles.
  if (shiftEnd_ != kNever && shiftEnd_ > now) {
    shiftEnd_ = now + rescaled(shiftEnd_ - now, fromHz, toHz);
  }
}

void Ssi::updateFifoInterrupts() {
  // Overrun and time-out stay until ICR clears them; the other two are worked out afresh. With
  // 8-deep FIFOs, transmit is raised at 4 frames or fewer, receive at 4 or more.
  ris_ = (ris_ & (kOverrun | kTimeout)) | (tx_.size() <= kFifoDepth / 2 ? kTxHalf : 0u) |
         (rx_.size() >= kFifoDepth / 2 ? kRxHalf : 0u);
}

}  // namespace sim
