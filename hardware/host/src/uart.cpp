// The UARTs of the model: 16-deep FIFOs, receive interrupt at the trigger level, receive time-out
// after 32 idle bit times, overrun, and a transmitter paced by the configured baud rate.
#include <algorithm>

#include "hw/driver.h"
#include "model.h"

using namespace hostchip;
using namespace hostchip::detail;

namespace hostchip::detail {

namespace {
// UART bases lie 0x1000 apart, so an offset of 0x2000 is port 2. The result indexes arrays, so the
// base must have been checked first, as Model::uart does through require.
unsigned portOf(std::uint32_t base) {
  return (base - kUart0Base) >> 12;
}
// Relies on the UARTs standing in port order from entry 2 of kPeripherals; uartReceive finds its
// clock gate the same way.
const char* nameOf(unsigned port) {
  return kPeripherals[2 + port].name;
}

// Lower-case name for the record: "uart0".
const char* recordName(unsigned port) {
  static constexpr std::array<const char*, kUartCount> names{"uart0", "uart1", "uart2"};
  return names[port];
}
}  // namespace

UartState& Model::uart(std::uint32_t base, const char* op) {
  require(Kind::uart, base, op);
  return uarts[portOf(base)];
}

// Start, data, parity and stop bits together: lcrh 0x60 means 8 data bits, no parity and one stop
// bit, 10 bits in all.
Nanos Model::uartCharTime(const UartState& u) const {
  const std::uint32_t dataBits = ((u.lcrh >> 5) & 0x3u) + 5;
  const std::uint32_t parityBits = (u.lcrh & 0x02u) != 0 ? 1 : 0;
  const std::uint32_t stopBits = (u.lcrh & 0x08u) != 0 ? 2 : 1;
  return bitsTime(u, 1 + dataBits + parityBits + stopBits);
}

// A bit lasts 16 periods of the baud clock, whose divisor has 6 fraction bits; computed for the
// whole run of bits at once so that rounding does not add up.
Nanos Model::bitsTime(const UartState& u, std::uint32_t bits) const {
  // Before configuration there is no divisor, so the terminal's bit rate stands in and the
  // division by the clock is avoided.
  if (u.divisor64 == 0 || sys.clockHz == 0)
    return bits * kSecond / kTerminalBitsPerSecond;
  return static_cast<Nanos>(16ull * bits * u.divisor64 * static_cast<std::uint64_t>(kSecond) /
                            (64ull * sys.clockHz));
}

bool Model::uartPinsRouted(unsigned port, unsigned pin) const {
  if (port != 0)
    return false;  // the other UARTs' pins sit on ports the model lacks
  const std::uint32_t bit = 1u << pin;
  // Each pin has four bits in pctl, and function 1 is the UART. Pins 0 and 1 are both routed with
  // 0x11 there and both bits set in afsel and den.
  return (gpio.afsel & bit) != 0 && (gpio.den & bit) != 0 && ((gpio.pctl >> (pin * 4)) & 0xFu) == 1;
}

// A byte from the line must find the receiver clocked, enabled and routed to pin 0; other bytes
// skip that test and have the full FIFO depth at their disposal. On overrun the new byte is lost
// and those already queued stay.
void Model::uartReceive(unsigned port, std::uint8_t byte, bool fromLine) {
  UartState& u = uarts[port];
  if (fromLine) {
    const bool listening =
        gateOpen(kPeripherals[2 + port].gate) && u.enabled && uartPinsRouted(port, 0);
    if (!listening) {
      u.lost.push_back(static_cast<char>(byte));
      recordNote(Note::lostReceiverOff, recordName(port), byte);
      return;
    }
  }
  const std::size_t depth = fromLine ? u.depth() : UartState::kFifoDepth;
  if (u.rx.size() >= depth) {
    u.lost.push_back(static_cast<char>(byte));
    u.ris |= UartState::kOverrun;
    recordNote(Note::lostOverrun, recordName(port), byte);
    return;
  }
  u.rx.push_back(byte);
  if (!u.fifos || u.rx.size() >= UartState::kRxTrigger)
    u.ris |= UartState::kRx;
  // Each accepted byte restarts the 32-bit wait, so the time-out comes due only after the bytes
  // stop.
  u.rxTimeoutAt = current + bitsTime(u, 32);
}

// Call after removing a byte, since it judges the remaining count. The receive flag falls below
// the trigger level, or at empty without FIFOs; the time-out flag falls only once everything is
// read.
void Model::uartAfterRead(UartState& u) {
  if (u.fifos ? u.rx.size() < UartState::kRxTrigger : u.rx.empty())
    u.ris &= ~UartState::kRx;
  if (u.rx.empty()) {
    u.ris &= ~UartState::kRxTimeout;
    u.rxTimeoutAt = kNever;
  }
}

void Model::uartTxStart(UartState& u) {
  if (u.shiftEnd != kNever || !u.enabled || u.tx.empty())
    return;
  // The transmit interrupt marks the passage from above the trigger level down to it. A FIFO that
  // never rose above the level raises nothing here, however empty it is.
  const bool wasAbove = u.tx.size() > UartState::kTxTrigger;
  u.tx.pop_front();
  if (wasAbove && u.tx.size() <= UartState::kTxTrigger)
    u.ris |= UartState::kTx;
  u.shiftEnd = current + uartCharTime(u);
}

void Model::lineQueue(unsigned port, Nanos at, std::string_view bytes) {
  UartState& u = uarts[port];
  // Bytes queued while earlier ones are still arriving follow them instead of overlapping. Each
  // arrival is computed from the start, so rounding does not build up: byte 3 lands 260416 ns
  // after it, not 3 * 86805 = 260415.
  const Nanos start = std::max(at, u.lineFree);
  std::int64_t k = 0;
  for (char c : bytes) {
    ++k;
    // Exact 115200 baud: byte k's stop bit ends 10 * k bit times after the start.
    const Nanos arrival = start + k * 10 * kSecond / kTerminalBitsPerSecond;
    u.line.emplace_back(arrival, static_cast<std::uint8_t>(c));
    u.lineFree = arrival;
  }
}

}  // namespace hostchip::detail

namespace {

// A UART the firmware may move data through: clocked, configured and enabled.
UartState& usable(Model& m, uint32_t base, const char* op) {
  UartState& u = m.uart(base, op);
  // UARTEnable refuses an unconfigured UART, so the enabled flag vouches for configuration too.
  if (!u.enabled) {
    m.fault(kExitFault, std::string(op) + " on " + nameOf(portOf(base)) + " (" + hex(base) +
                            ") before UARTConfigSetExpClk and UARTEnable");
  }
  return u;
}

}  // namespace

extern "C" {

void UARTConfigSetExpClk(uint32_t base, uint32_t clockHz, uint32_t baud, uint32_t config) {
  blockingCall(
      "UARTConfigSetExpClk", {base, clockHz, baud, config},
      "UARTConfigSetExpClk, for the transmitter to finish", [&](Model& m) {
        UartState& u = m.uart(base, "UARTConfigSetExpClk");
        // The UART is switched off for configuring, once its last character has left.
        if (u.enabled && (!u.tx.empty() || u.shiftEnd != kNever))
          return false;
        const std::string what = "UARTConfigSetExpClk on " + std::string(nameOf(portOf(base)));
        // The divisor, clock / (16 * baud), must be at least 1.
        if (baud == 0 || clockHz / 16 < baud) {
          m.fault(kExitFault, what + ": a " + std::to_string(clockHz) + " Hz clock cannot make " +
                                  std::to_string(baud) + " baud");
        }
        if ((config & ~0xFEu) != 0)
          m.fault(kExitFault, what + ": no such line setting " + hex(config));
        // The divisor in 64ths, rounded to nearest by computing twice the value and halving. For
        // 80 MHz and 115200 baud, 5555 + 1 halves to 2778, which is 43 and 26/64.
        const std::uint64_t divisor64 = (std::uint64_t{clockHz} * 8 / baud + 1) / 2;
        if (divisor64 / 64 > 0xFFFF)
          m.fault(kExitFault, what + ": baud rate too low for the divisor");
        u.enabled = false;
        u.fifos = false;
        // Bit 0x10 is accepted but not kept, because the FIFO state lives in u.fifos, which
        // UARTEnable turns on.
        u.lcrh = config & ~0x10u;
        u.divisor64 = static_cast<std::uint32_t>(divisor64);
        u.configured = true;
        return true;
      });
}

void UARTEnable(uint32_t base) {
  Entry e;
  e.m.recordCall("UARTEnable", {base});
  UartState& u = e.m.uart(base, "UARTEnable");
  if (!u.configured) {
    e.m.fault(kExitFault, "UARTEnable on " + std::string(nameOf(portOf(base))) + " (" + hex(base) +
                              ") before UARTConfigSetExpClk");
  }
  u.fifos = true;
  u.enabled = true;
  e.m.uartTxStart(u);
}

void UARTIntEnable(uint32_t base, uint32_t sources) {
  Entry e;
  e.m.recordCall("UARTIntEnable", {base, sources});
  UartState& u = e.m.uart(base, "UARTIntEnable");
  if ((sources & ~UartState::kSources) != 0) {
    e.m.fault(kExitFault,
              "UARTIntEnable(" + hex(base) + ", " + hex(sources) + "): no such interrupt source");
  }
  u.im |= sources;
}

uint32_t UARTIntStatus(uint32_t base, bool masked) {
  Entry e;
  e.m.recordCall("UARTIntStatus", {base, masked ? 1u : 0u});
  const UartState& u = e.m.uart(base, "UARTIntStatus");
  return masked ? (u.ris & u.im) : u.ris;
}

void UARTIntClear(uint32_t base, uint32_t sources) {
  Entry e;
  e.m.recordCall("UARTIntClear", {base, sources});
  UartState& u = e.m.uart(base, "UARTIntClear");
  u.ris &= ~sources;
}

bool UARTCharsAvail(uint32_t base) {
  Entry e;
  e.m.recordCall("UARTCharsAvail", {base});
  return !usable(e.m, base, "UARTCharsAvail").rx.empty();
}

int32_t UARTCharGetNonBlocking(uint32_t base) {
  Entry e;
  e.m.recordCall("UARTCharGetNonBlocking", {base});
  UartState& u = usable(e.m, base, "UARTCharGetNonBlocking");
  // -1 cannot be mistaken for data, as a received byte returns 0 to 255.
  if (u.rx.empty())
    return -1;
  const std::uint8_t byte = u.rx.front();
  u.rx.pop_front();
  e.m.uartAfterRead(u);
  return byte;
}

void UARTCharPut(uint32_t base, unsigned char data) {
  blockingCall("UARTCharPut", {base, data}, "UARTCharPut, for room in the transmit FIFO",
               [&](Model& m) {
                 UartState& u = usable(m, base, "UARTCharPut");
                 if (u.tx.size() >= u.depth())
                   return false;
                 const unsigned port = portOf(base);
                 // Reached only once there is room, so a character that had to wait is logged a
                 // single time.
                 u.transmitted.push_back(static_cast<char>(data));
                 if (port == 0) {
                   // Without a routed pin 1 the character is noted as unsent and kept from the
                   // terminal, but it still takes its place and time in the transmitter.
                   if (m.uartPinsRouted(0, 1)) {
                     u.terminal.push_back(static_cast<char>(data));
                   } else {
                     m.recordNote(Note::unsentNoPin, recordName(port), data);
                   }
                 }
                 u.tx.push_back(data);
                 // Filling above the level withdraws the transmit interrupt. This must precede
                 // uartTxStart, which may pop a character, fall back to the level and raise it
                 // again.
                 if (u.tx.size() > UartState::kTxTrigger)
                   u.ris &= ~UartState::kTx;
                 m.uartTxStart(u);
                 return true;
               });
}

}  // extern "C"
