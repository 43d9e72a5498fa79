// Time and events of the chip model: the blocks' own schedules, run in order, and the interrupt
// lines they drive after each step.
#include <algorithm>
#include <array>
#include <initializer_list>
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

bool Chip::nextEventMayInterrupt(const Masks& masks) const {
  const Picos at = nextEvent();
  if (at == kNever)
    return false;
  const auto takeable = [&](unsigned interrupt) {
    return exceptions.enabled(interrupt) && exceptions.preempts(kFirstInterrupt + interrupt, masks);
  };
  for (const Peripheral* p : timed_) {
    if (p->nextEvent() != at)
      continue;
    if (p == &sysctl)
      continue;  // the oscillators' start-up and the PLL's lock drive no line the model has
    // Whether one of the block's lines (or SysTick's exception) could be taken; a block not
    // listed here might interrupt.
    bool known = false, canTake = false;
    const auto lines = [&](std::initializer_list<unsigned> numbers) {
      known = true;
      for (unsigned line : numbers)
        canTake = canTake || takeable(line);
    };
    for (unsigned port = 0; port < kUartInterrupt.size(); ++port) {
      if (p == &uarts[port])
        lines({kUartInterrupt[port]});
    }
    if (p == &ssi0)
      lines({kSsi0Interrupt});
    for (unsigned t = 0; t < kTimerInterrupts.size(); ++t) {
      if (p == &timers[t])
        lines({kTimerInterrupts[t][0], kTimerInterrupts[t][1]});
    }
    for (const Gpio& port : gpio) {
      if (p == &port)
        lines({port.interruptNumber()});
    }
    if (p == &systick) {
      known = true;
      canTake = exceptions.preempts(kSysTick, masks);
    }
    if ((!known || canTake) && p->eventMayInterrupt(at))
      return true;
  }
  return false;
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
