// The synchronous serial port as a master: 8-deep FIFOs, frames clocked at the rate the prescaler
// and the serial clock rate give, and the internal loopback of CR1 bit 0. With the loopback off,
// nothing on the board drives the receive pin, so frames read back as zero.
#pragma once

#include <cstdint>

#include "chip/fifo.h"
#include "chip/peripheral.h"
#include "chip/sysctl.h"

namespace sim {

class Ssi : public Peripheral {
 public:
  static constexpr std::uint32_t kBase0 = 0x40008000u;
  static constexpr unsigned kFifoDepth = 8;

  explicit Ssi(Chip& chip);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  bool pureRead(const Register& reg) const override;
  Picos nextEvent() const override { return shiftEnd_; }
  void runEvent() override;
  // The bit clock follows the system clock: a frame under way finishes at the new rate.
  void clockChanged(std::uint32_t fromHz, std::uint32_t toHz) override;

  bool interruptLine() const { return (ris_ & im_) != 0; }

 private:
  bool enabled() const;
  unsigned frameBits() const;
  Picos bitTime() const;
  void startShift();
  void updateFifoInterrupts();

  std::uint32_t cr0_ = 0, cr1_ = 0, cpsr_ = 0, im_ = 0, ris_ = 0;
  Fifo<std::uint32_t, kFifoDepth> tx_, rx_;
  std::uint32_t shifting_ = 0;
  Picos shiftStart_ = 0, shiftEnd_ = kNever;
};

}  // namespace sim
