// The model's insides (Chip::Impl): every block of registers, the time, the exception state, the
// terminal and the record, and what the blocks ask of each other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core_registers.h"
#include "fpu.h"
#include "gpio.h"
#include "chip/chip.h"
#include "interrupts.h"
#include "ssi.h"
#include "sysctl.h"
#include "terminal.h"
#include "timer.h"
#include "uart.h"

namespace hostchip::detail {

// A modelled block in the peripheral range and the clock gate in front of it (system control has
// none).
struct Mapped {
  Peripheral* block;
  std::optional<Gate> gate;
};

struct Machine {
  Machine();

  Picos now = 0;
  Picos horizon = kNever;
  Probe* probe = nullptr;
  std::array<bool, kInterruptCount> lines{};  // the levels last driven, for the probe
  Record record;
  Exceptions exceptions;
  Terminal terminalSide;

  Sysctl sysctlBlock;
  Gpio gpioA;
  std::array<Uart, 3> uarts;
  Ssi ssi0;
  Timer timer0;
  Interrupts nvic;
  Fpu fpu;
  CoreRegisters core;

  std::vector<Mapped> peripherals;        // the peripheral range, by base
  std::vector<Peripheral*> systemBlocks;  // all at 0xE000E000, disjoint registers
  std::vector<Peripheral*> timed;         // blocks with events

  void reset();

  // What the blocks ask of each other.
  std::uint32_t clockHz() const { return sysctlBlock.clockHz(); }
  const Sysctl& sysctl() const { return sysctlBlock; }
  const Gpio& gpio() const { return gpioA; }
  Terminal& terminal() { return terminalSide; }
  const Terminal& terminal() const { return terminalSide; }
  // An event from outside (the terminal, a timer period) still happens at `at`.
  bool external(Picos at) const { return at <= horizon; }
  void event(std::string text) { record.event(now, std::move(text)); }
  // Called before the system clock changes rate: the model times running peripherals by it.
  void clockChanging(const std::string& cause) const;

  // Bus decoding: the block and register at `address`, or a Stop.
  struct Decoded {
    Peripheral* block;
    const Register* reg;
    const Gate* gate;  // the clock gate in front of it, if any
  };
  // Throws a Stop where there is no register; the last address decoded is remembered, since a
  // polling core asks for the same one again and again.
  Decoded decode(std::uint32_t address, bool isWrite, std::uint32_t value) const;
  void checkGate(const Decoded& d, std::uint32_t address, bool isWrite, std::uint32_t value) const;
  void checkWrite(const Decoded& d, std::uint32_t value);
  void updateLines();
  Picos nextEvent() const;
  void advanceTo(Picos at);
  // Something may have changed what is scheduled: the next event is looked up afresh.
  void eventsChanged() { eventsKnown_ = false; }

 private:
  mutable std::uint32_t decodedAddress_ = 0;
  mutable Decoded decoded_{};
  mutable bool eventsKnown_ = false;
  mutable Picos nextEvent_ = kNever;
};

}  // namespace hostchip::detail

namespace hostchip {
struct Chip::Impl : detail::Machine {};
}  // namespace hostchip
