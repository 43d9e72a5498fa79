// A UART: 16-deep FIFOs, the baud rate from the divisors latched at the last LCRH write (checked
// when the UART is enabled) and the system clock, the receive interrupt at the FIFO trigger level
// and the receive time-out after 32 idle bit times, overrun, and a transmitter that shifts one
// character at a time. UART0's pins lead to the terminal; UART1 and UART2 have theirs on ports the
// model lacks.
#pragma once

#include <cstdint>
#include <string>

#include "chip/fifo.h"
#include "chip/peripheral.h"
#include "chip/sysctl.h"

namespace sim {

class Uart : public Peripheral {
 public:
  static constexpr std::uint32_t kBase0 = 0x4000C000u;
  static constexpr unsigned kFifoDepth = 16;

  Uart(Chip& chip, unsigned port);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  bool pureRead(const Register& reg) const override;
  Picos nextEvent() const override;
  void runEvent() override;
  // The baud clock follows the system clock: a character on the line then is garbled.
  void clockChanged(std::uint32_t fromHz, std::uint32_t toHz) override;
  bool eventMayInterrupt(Picos at) const override;

  bool interruptLine() const { return (ris_ & im_) != 0; }
  bool idle() const { return tx_.empty() && shiftEnd_ == kNever; }
  // The receive pin, as the wire sees it: typed bytes arrive here (UART0 only).
  void arrive(std::uint8_t byte);

 private:
  bool enabled() const;
  bool receiving() const;
  std::uint32_t depth() const;
  unsigned trigger(unsigned field) const;
  Picos bitsTime(std::uint64_t bits) const;
  double baud() const;
  bool framesFor8N1() const;
  void startShift();
  void finishShift();
  void receiveTimeout();
  void afterRead();
  void checkDivisors(const Register& reg, std::uint32_t value, std::uint32_t divisor64,
                     const char* which) const;
  std::string onLine() const;
  const char* wireName() const;

  unsigned port_;
  Gate gate_;
  std::uint32_t ctl_ = 0, ibrd_ = 0, fbrd_ = 0, lcrh_ = 0, ifls_ = 0, im_ = 0, ris_ = 0, rsr_ = 0;
  // Latched when LCRH is written: what the baud generator and the frame really use.
  std::uint32_t divisor64_ = 0, lineLcrh_ = 0;
  Fifo<std::uint16_t, kFifoDepth> rx_;  // data in bits 7:0, errors in 11:8
  Fifo<std::uint8_t, kFifoDepth> tx_;
  std::uint8_t shiftByte_ = 0;
  Picos shiftStart_ = 0, shiftEnd_ = kNever, rxTimeoutAt_ = kNever;
  // The rate changed under the character being sent, or under the one arriving.
  bool shiftGarbled_ = false, arrivalGarbled_ = false;
};

}  // namespace sim
