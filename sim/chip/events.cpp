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
constexpr unsigned kTimer0AInterrupt = 19;
constexpr unsigned kNoLine = ~0u;  // a block whose line is not in this list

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
  drive(kTimer0AInterrupt, timer0.interruptLineA());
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
    unsigned line = kNoLine;
    for (unsigned port = 0; port < kUartInterrupt.size(); ++port)
      line = p == &uarts[port] ? kUartInterrupt[port] : line;
    line = p == &ssi0 ? kSsi0Interrupt : p == &timer0 ? kTimer0AInterrupt : line;
    if ((line == kNoLine || takeable(line)) && p->eventMayInterrupt(at))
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
    due->runEvent();
    updateLines();
  }
  eventsKnown_ = false;
  now_ = std::max(now_, at);
}

}  // namespace sim
