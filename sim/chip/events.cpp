// Time and events of the chip model: the blocks' own schedules, run in order, and the interrupt
// lines they drive after each step.
#include <algorithm>
#include <array>
#include <tuple>

#include "chip/chip.h"

namespace sim {

namespace {

// Interrupt numbers of the modelled lines.
constexpr std::array<unsigned, 3> kUartInterrupt{5, 6, 33};
constexpr unsigned kSsi0Interrupt = 7;
// The A and B halves of timers 0 to 3.
constexpr std::array<std::array<unsigned, 2>, 4> kTimerInterrupts{
    {{19, 20}, {21, 22}, {23, 24}, {35, 36}}};

}  // namespace

void Chip::updateLines() {
  const auto drive = [&](unsigned interrupt, bool high) {
    exceptions.drive(interrupt, high);
    if (probe != nullptr && lines_[interrupt] != high)
      probe->interruptLine(interrupt, high, now_);
    lines_[interrupt] = high;
  };
  static_assert(kUartInterrupt.size() == std::tuple_size_v<decltype(uarts)>);
  for (unsigned port = 0; port < kUartInterrupt.size(); ++port)
    drive(kUartInterrupt[port], uarts[port].interruptLine());
  drive(kSsi0Interrupt, ssi0.interruptLine());
  static_assert(kTimerInterrupts.size() == std::tuple_size_v<decltype(timers)>);
  for (unsigned t = 0; t < kTimerInterrupts.size(); ++t) {
    drive(kTimerInterrupts[t][0], timers[t].interruptLineA());
    drive(kTimerInterrupts[t][1], timers[t].interruptLineB());
  }
  for (const Gpio& port : gpio)
    drive(port.interruptNumber(), port.interruptLine());
}

Picos Chip::nextEvent() const {
  if (!eventsKnown_) {
    nextEvent_ = kNever;
    for (const Peripheral* p : timed_)
      nextEvent_ = std::min(nextEvent_, p->nextEvent());
    eventsKnown_ = true;
  }
  return nextEvent_;
}

void Chip::advanceTo(Picos at) {
  if (at < nextEvent()) {
    now_ = std::max(now_, at);
    return;
  }
  for (;;) {
    Peripheral* due = nullptr;
    Picos when = kNever;
    for (Peripheral* p : timed_) {
      const Picos t = p->nextEvent();
      if (t < when) {
        when = t;
        due = p;
      }
    }
    if (due == nullptr || when > at)
      break;
    now_ = std::max(now_, when);
    try {
      due->runEvent();
    } catch (const Stop& stop) {
      if (!eventStop_)
        throw;
      eventStop_(stop);
    }
    updateLines();
  }
  eventsKnown_ = false;
  now_ = std::max(now_, at);
}

}  // namespace sim
