// Waveforms of a session as a Value Change Dump (IEEE 1364), for GTKWave and other viewers: the
// console UART's lines at bit level, the SPI port's clock, frame, transmit and receive lines, the
// two interrupt lines the firmware uses, the exception the core runs, and every GPIO pin by its
// name (pa0 to pf7: 0 or 1, z while nothing drives or pulls it, x while a peripheral has it). The
// UART lines idle high, as on the wire; the time unit is the model's, one picosecond.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip/probe.h"

namespace sim::session {

class VcdWriter : public Probe {
 public:
  void uartCharacter(unsigned port, bool transmit, Picos start, Picos bit, std::uint8_t byte,
                     unsigned dataBits, int parity, unsigned stopBits) override;
  void ssiFrame(Picos start, Picos bit, unsigned bits, std::uint32_t sent,
                std::uint32_t received) override;
  void interruptLine(unsigned interrupt, bool high, Picos at) override;
  void pinLevel(unsigned port, unsigned pin, PinLevel level, Picos at) override;
  void activeException(unsigned exception, Picos at) override;
  // The waveforms start again with the reset.
  void restarted() override { changes_.clear(); }

  // Writes everything seen so far; false when the file cannot be written.
  bool write(const std::string& path, const std::string& image, Picos end) const;

 private:
  enum Signal : std::uint8_t {
    uart0Tx,
    uart0Rx,
    ssi0Clk,
    ssi0Fss,
    ssi0Tx,
    ssi0Rx,
    irqUart0,
    irqTimer0a,
    exception,
    firstPin,  // then the pins, port by port
  };
  struct Change {
    Picos at;
    unsigned signal;
    std::uint32_t value;
  };
  void change(Picos at, unsigned signal, std::uint32_t value);

  std::vector<Change> changes_;
};

}  // namespace sim::session
