// A watcher of the chip's lines, for waveforms: each call says what a line does from a time on,
// in simulated picoseconds. Characters and frames are announced when they start, whole.
#pragma once

#include <cstdint>

#include "chip/time.h"

namespace sim {

// What a pin of a GPIO port is at: driven or pulled low or high, floating (nothing drives or pulls
// it), or handed to a peripheral, whose own lines show what it does.
enum class PinLevel : std::uint8_t { low, high, floating, peripheral };

class Probe {
 public:
  virtual ~Probe() = default;
  // A character on a UART pin: the start bit at `start`, then `dataBits` data bits least
  // significant first, a parity bit if `parity` (with its value), and `stopBits` stop bits, each
  // `bit` long. `transmit` for the UART's transmit pin, else its receive pin.
  virtual void uartCharacter(unsigned port, bool transmit, Picos start, Picos bit,
                             std::uint8_t byte, unsigned dataBits, int parity,
                             unsigned stopBits) = 0;
  // A frame on the SPI port, most significant bit first: what it sends and what it receives.
  virtual void ssiFrame(Picos start, Picos bit, unsigned bits, std::uint32_t sent,
                        std::uint32_t received) = 0;
  // A peripheral's interrupt line into the interrupt controller.
  virtual void interruptLine(unsigned interrupt, bool high, Picos at) = 0;
  // The level of pin `pin` of GPIO port `port` (0 for A) from `at` on.
  virtual void pinLevel(unsigned port, unsigned pin, PinLevel level, Picos at) = 0;
  // The exception the core runs from now on (0: thread mode).
  virtual void activeException(unsigned exception, Picos at) = 0;
  // The chip was reset (a debugger's reset): time starts again at 0.
  virtual void restarted() = 0;
};

}  // namespace sim
