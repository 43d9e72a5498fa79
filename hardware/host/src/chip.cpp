// The test-facing face of the model: every method takes the model lock (signal-safe on the core
// thread) and reads or changes the state directly.
#include <algorithm>
#include <stdexcept>

#include "model.h"

namespace hostchip {

using detail::Lock;
using detail::model;

namespace {
// Lets code outside the model inspect and drive it: the Chip members here take a Lock, which by
// itself moves no simulated time, and work on the one shared Model. Handlers run from here only
// through dispatchLoop, in manual mode, that is with a vector table attached and no core thread
// registered. That call comes after the Lock is released, because the loop takes the same mutex
// itself. Port and pin numbers are checked before the lock is taken.
void checkPort(unsigned port) {
  if (port >= detail::kUartCount)
    throw std::out_of_range("the chip has UART0 to UART2 only");
}
void checkPin(unsigned pin) {
  if (pin > 7)
    throw std::out_of_range("GPIO port A has pins 0 to 7");
}
}  // namespace

std::string format(const Call& call) {
  std::string text = call.name + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    if (i != 0)
      text += ", ";
    text += detail::hex(call.args[i]);
  }
  return text + ")";
}

Chip& chip() {
  static Chip instance;
  return instance;
}

// Refused with a registered core because its CPU clock runs on from cpuStart and would carry
// `current` straight back to the old time. The vector table is detached too, so manual mode needs
// attachVectors again.
void Chip::reset() {
  Lock l;
  if (l.m.core.registered)
    throw std::logic_error("the chip cannot be reset while a simulation runs");
  l.m.resetState();
}

Nanos Chip::now() const {
  Lock l;
  return l.m.current;
}

// Steps from event to event so that, with a vector table attached, each interrupt is taken when
// it becomes due rather than at the end of the whole stretch.
void Chip::advance(Nanos duration) {
  // Fixed once, so time spent in handlers counts towards the stretch instead of lengthening it. A
  // negative duration becomes zero.
  Nanos target = 0;
  {
    Lock l;
    target = l.m.current + std::max<Nanos>(duration, 0);
  }
  for (;;) {
    bool take = false;
    bool done = false;
    {
      Lock l;
      // With events at 300 and 900 and a target of 1000, the passes stop at 300, 900 and 1000.
      const Nanos step = std::min(l.m.nextEvent(), target);
      l.m.advanceTo(step);
      l.m.updateLines();
      // The `dispatching` test keeps a handler that calls advance from starting a second loop
      // inside the first.
      take = !l.m.core.registered && l.m.vectors != nullptr && !l.m.dispatching &&
             l.m.deliverable() != 0;
      done = l.m.current >= target;
    }
    if (take)
      model().dispatchLoop();
    if (done)
      return;
  }
}

void Chip::uartInject(unsigned port, std::string_view bytes) {
  checkPort(port);
  Lock l;
  // The bytes skip the timed line queue and arrive at the current instant. No handler runs here:
  // in manual mode the interrupt waits for advance, serviceInterrupts or the next driver
  // operation.
  for (char c : bytes)
    l.m.uartReceive(port, static_cast<std::uint8_t>(c), false);
  l.m.updateLines();
}

void Chip::lineType(unsigned port, Nanos at, std::string_view bytes) {
  checkPort(port);
  Lock l;
  l.m.lineQueue(port, at, bytes);
}

void Chip::lineTypeNow(unsigned port, std::string_view bytes) {
  checkPort(port);
  Lock l;
  // Without this the bytes would be stamped with the last processed instant, which lags behind a
  // running core's clock.
  l.m.moveToNow();
  l.m.lineQueue(port, l.m.current, bytes);
}

std::string Chip::lostBytes(unsigned port) const {
  checkPort(port);
  Lock l;
  return l.m.uarts[port].lost;
}

std::size_t Chip::uartReceiveLevel(unsigned port) const {
  checkPort(port);
  Lock l;
  return l.m.uarts[port].rx.size();
}

std::string Chip::uartTransmitted(unsigned port) const {
  checkPort(port);
  Lock l;
  return l.m.uarts[port].transmitted;
}

void Chip::clearTransmitted() {
  Lock l;
  for (detail::UartState& u : l.m.uarts) {
    u.transmitted.clear();
    u.terminal.clear();
  }
}

bool Chip::ssiLoopback() const {
  Lock l;
  return l.m.ssi.loopback;
}

std::size_t Chip::ssiReceiveLevel() const {
  Lock l;
  return l.m.ssi.rx.size();
}

std::vector<std::uint32_t> Chip::ssiLost() const {
  Lock l;
  return l.m.ssi.lost;
}

std::vector<Call> Chip::calls() const {
  Lock l;
  std::vector<Call> out;
  for (const detail::RecordEntry& e : l.m.record) {
    if (e.note != detail::Note::call)
      continue;
    out.push_back(
        Call{e.name, std::vector<std::uint32_t>(e.args.begin(), e.args.begin() + e.argc)});
  }
  return out;
}

std::vector<std::string> Chip::record() const {
  Lock l;
  return l.m.formattedRecord();
}

void Chip::clearRecord() {
  Lock l;
  l.m.record.clear();
}

void Chip::setRecording(bool on) {
  Lock l;
  l.m.recording = on;
}

// The range test must come first, since EntryBits::test indexes its words unchecked.
bool Chip::interruptPending(unsigned entry) const {
  Lock l;
  return entry < kVectorCount && l.m.nvic.pending.test(entry);
}

bool Chip::interruptEnabled(unsigned entry) const {
  Lock l;
  return entry < kVectorCount && l.m.nvic.enabled.test(entry);
}

bool Chip::interruptsMasked() const {
  Lock l;
  return l.m.nvic.primask;
}

unsigned Chip::activeInterrupt() const {
  Lock l;
  return l.m.nvic.active;
}

// Gives 0 not only when nothing is pending and enabled, but also while interrupts are masked or a
// handler is active.
unsigned Chip::nextInterrupt() const {
  Lock l;
  return l.m.deliverable();
}

// Keeps only the pointer, so the table must outlive its use here.
void Chip::attachVectors(const Vector* table) {
  Lock l;
  l.m.vectors = table;
}

void Chip::serviceInterrupts() {
  bool take = false;
  {
    Lock l;
    take = !l.m.core.registered && l.m.vectors != nullptr && !l.m.dispatching;
  }
  if (take)
    model().dispatchLoop();
}

std::uint32_t Chip::systemClockHz() const {
  Lock l;
  return l.m.sys.clockHz;
}

bool Chip::clockGateOpen(std::uint32_t peripheral) const {
  Lock l;
  return l.m.gateOpen(peripheral);
}

unsigned Chip::pinFunction(unsigned pin) const {
  checkPin(pin);
  Lock l;
  // Four bits per pin: the reset value 0x11 gives 1 for pins 0 and 1, and 0 for the others.
  return (l.m.gpio.pctl >> (pin * 4)) & 0xFu;
}

bool Chip::pinAlternate(unsigned pin) const {
  checkPin(pin);
  Lock l;
  return ((l.m.gpio.afsel >> pin) & 1u) != 0;
}

bool Chip::pinDigital(unsigned pin) const {
  checkPin(pin);
  Lock l;
  return ((l.m.gpio.den >> pin) & 1u) != 0;
}

}  // namespace hostchip
