// A GPIO port (A to F): the data register with its address mask, direction, the pads (drive,
// slew, open drain, pull-up and pull-down, digital enable), the pins handed to peripherals
// (AFSEL, PCTL), the lock and commit registers of the pins locked at reset, and the interrupt
// registers (edge or level, both edges, RIS, MIS, ICR) with the port's interrupt line. Each
// pin's level is known (driven by the port, driven from outside, pulled, floating, or a
// peripheral's) and reported to the probe.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "chip/peripheral.h"
#include "chip/probe.h"
#include "chip/sysctl.h"

namespace sim {

class Gpio : public Peripheral {
 public:
  static constexpr unsigned kPorts = 6;
  static constexpr unsigned kPins = 8;
  // Pin functions (PCTL field values) on port A.
  static constexpr unsigned kUart = 1;

  Gpio(Chip& chip, unsigned port);

  void reset() override;
  std::uint32_t read(const Register& reg, bool effects) override;
  void write(const Register& reg, std::uint32_t value) override;
  const char* ignores(const Register& reg, std::uint32_t value) const override;
  Picos nextEvent() const override;
  void runEvent() override;

  Gate gate() const { return Gate{2, port_}; }
  unsigned interruptNumber() const;
  bool interruptLine() const { return (ris_ & im_) != 0; }

  // The pin carries peripheral function `function`: handed to a peripheral (AFSEL), digital
  // (DEN), and its PCTL field names that function.
  bool routed(unsigned pin, unsigned function) const;

  // From outside the part, at `at`: `pin` driven low (0) or high (1), or let go (-1). What drives
  // the pins is outside the part: a reset of the port keeps it; forgetDrives() lets them all go.
  void driveAt(Picos at, unsigned pin, int level);
  void forgetDrives();
  // "PF4"
  static std::string pinName(unsigned port, unsigned pin);
  PinLevel level(unsigned pin) const;

 private:
  struct Drive {
    Picos at;
    unsigned pin;
    int level;
  };
  std::uint32_t& slot(std::uint32_t offset);
  // The pins the port drives itself, and the level it drives them to.
  std::uint32_t driven() const;
  // What the digital inputs read: the levels of the digital pins that are high.
  std::uint32_t inputs() const;
  // After anything that may change a pin: fights, edges and levels for the interrupts, the probe.
  // `reg` and `value`: the write that changed them, if one did.
  void settle(const Register* reg, std::uint32_t value);
  std::string fight(unsigned pin) const;

  unsigned port_;
  std::uint32_t data_ = 0, dir_ = 0, is_ = 0, ibe_ = 0, iev_ = 0, im_ = 0, ris_ = 0, afsel_ = 0,
                dr2r_ = 0, dr4r_ = 0, dr8r_ = 0, odr_ = 0, pur_ = 0, pdr_ = 0, slr_ = 0, den_ = 0,
                cr_ = 0, amsel_ = 0, pctl_ = 0;
  bool locked_ = true;
  // Driven from outside: the pins, and their levels.
  std::uint32_t outside_ = 0, outsideHigh_ = 0;
  std::deque<Drive> drives_;  // by time
  std::uint32_t lastInputs_ = 0;
  std::array<PinLevel, kPins> shown_{};
};

}  // namespace sim
