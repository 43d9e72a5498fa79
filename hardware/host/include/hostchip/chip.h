// The host model of the chip, as seen by tests and by the simulator front end. The firmware never
// includes this: it reaches the model only through the driver operations of hw/driver.h.
//
// Two ways to drive the model:
// - In-process ("manual"): a test calls driver operations and firmware handlers in its own thread.
//   Simulated time then moves 1 us on every driver operation (so blocking operations finish) and on
//   advance(); interrupts are only made pending, unless the test attaches a vector table, in which
//   case they are delivered synchronously at the end of the driver operation that made them
//   deliverable, exactly where the core thread would take its signal.
// - Simulation (hostchip/simulation.h): the firmware runs on its own core thread, time comes from
//   that thread's CPU clock and interrupts arrive as a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostchip {

// Simulated time in nanoseconds since reset.
using Nanos = std::int64_t;
inline constexpr Nanos kMicrosecond = 1'000;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

// A vector-table entry as the host sees it; the table has 155 of them, entry n for exception n.
using Vector = void (*)();
inline constexpr unsigned kVectorCount = 155;

// One driver operation as the firmware called it.
struct Call {
  std::string name;
  std::vector<std::uint32_t> args;
  bool operator==(const Call&) const = default;
};

// "SysCtlPeripheralEnable(0x10000001)": arguments in lower-case hex, comma and space between them.
std::string format(const Call& call);

class Chip {
 public:
  // Power-on state: gates closed, internal 16 MHz clock, FIFOs empty, nothing pending, record
  // cleared, time 0, no vector table attached. Not allowed while a simulation runs.
  void reset();

  // ---- time ----
  Nanos now() const;
  // Manual mode: moves simulated time on by `duration`, processing every event on the way.
  void advance(Nanos duration);

  // ---- console line and receive side ----
  // Bytes straight into UART `port`'s receive FIFO, now; those past 16 are lost (overrun).
  void uartInject(unsigned port, std::string_view bytes);
  // Bytes on the terminal line of UART `port` at 115200 8-N-1: the first starts at `at` (or when
  // the line is free of earlier text) and each takes 10 bit times; it reaches the receive FIFO at
  // the end of its stop bit, if the receiver is clocked, enabled and on its pin.
  void lineType(unsigned port, Nanos at, std::string_view bytes);
  // The same, starting at the current simulated time.
  void lineTypeNow(unsigned port, std::string_view bytes);
  // Typed or injected bytes that never reached the firmware's FIFO, in order.
  std::string lostBytes(unsigned port) const;
  std::size_t uartReceiveLevel(unsigned port) const;

  // ---- transmit side ----
  // Every byte the firmware handed to UARTCharPut on `port` since reset or clearTransmitted().
  std::string uartTransmitted(unsigned port) const;
  void clearTransmitted();

  // ---- SSI0 ----
  bool ssiLoopback() const;
  std::size_t ssiReceiveLevel() const;
  // Frames that completed while the receive FIFO was full, in order.
  std::vector<std::uint32_t> ssiLost() const;

  // ---- record ----
  // The driver operations called, in order (events left out).
  std::vector<Call> calls() const;
  // Calls and events, one formatted line each, in order (the --record format).
  std::vector<std::string> record() const;
  void clearRecord();
  // Recording is on after reset; a long interactive session switches it off.
  void setRecording(bool on);

  // ---- interrupt controller ----
  bool interruptPending(unsigned entry) const;
  bool interruptEnabled(unsigned entry) const;
  // PRIMASK: true while IntMasterDisable holds every interrupt back.
  bool interruptsMasked() const;
  // The entry whose handler runs (0 in thread mode or when the test calls handlers itself).
  unsigned activeInterrupt() const;
  // The entry the core would take now (0 for none): pending, enabled, unmasked, nothing active.
  unsigned nextInterrupt() const;
  // Manual mode: from now on, take deliverable interrupts through `table` at the end of each driver
  // operation, one at a time, tail-chained; nullptr returns to calling handlers by hand.
  void attachVectors(const Vector* table);
  // Manual mode: take whatever is deliverable now through the attached table.
  void serviceInterrupts();

  // ---- system control and pins ----
  std::uint32_t systemClockHz() const;
  bool clockGateOpen(std::uint32_t peripheral) const;
  // GPIO port A pin `pin` (0..7): its function field, alternate-function select and digital enable.
  unsigned pinFunction(unsigned pin) const;
  bool pinAlternate(unsigned pin) const;
  bool pinDigital(unsigned pin) const;
};

// The one chip of this process.
Chip& chip();

}  // namespace hostchip
