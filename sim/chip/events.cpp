// Time and events of the chip model: the blocks' own schedules, run in order, and the interrupt
// lines they drive after each step.
#include <algorithm>
#include <array>
#include <bit>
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

void Chip::listLines() {
  const auto uart = [](const Peripheral& p) { return static_cast<const Uart&>(p).interruptLine(); };
  static_assert(kUartInterrupt.size() == std::tuple_size_v<decltype(uarts)>);
  for (unsigned port = 0; port < kUartInterrupt.size(); ++port)
    lineSources_.push_back({&uarts[port], kUartInterrupt[port], uart});
  lineSources_.push_back({&ssi0, kSsi0Interrupt, [](const Peripheral& p) {
                            return static_cast<const Ssi&>(p).interruptLine();
                          }});
  static_assert(kTimerInterrupts.size() == std::tuple_size_v<decltype(timers)>);
  for (unsigned t = 0; t < kTimerInterrupts.size(); ++t) {
    lineSources_.push_back({&timers[t], kTimerInterrupts[t][0], [](const Peripheral& p) {
                              return static_cast<const Timer&>(p).interruptLineA();
                            }});
    lineSources_.push_back({&timers[t], kTimerInterrupts[t][1], [](const Peripheral& p) {
                              return static_cast<const Timer&>(p).interruptLineB();
                            }});
  }
  for (const Gpio& port : gpio) {
    lineSources_.push_back({&port, port.interruptNumber(), [](const Peripheral& p) {
                              return static_cast<const Gpio&>(p).interruptLine();
                            }});
  }
}

void Chip::updateLines(const Peripheral* changed) {
  const auto drive = [&](const LineSource& line) {
    const bool high = line.level(*line.block);
    exceptions.drive(line.interrupt, high);
    if (probe != nullptr && lines_[line.interrupt] != high)
      probe->interruptLine(line.interrupt, high, now_);
    lines_[line.interrupt] = high;
  };
  auto first = std::find_if(lineSources_.begin(), lineSources_.end(),
                            [&](const LineSource& line) { return line.block == changed; });
  if (first == lineSources_.end()) {
    for (const LineSource& line : lineSources_)
      drive(line);
    return;
  }
  for (; first != lineSources_.end() && first->block == changed; ++first)
    drive(*first);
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
    // Whether one of the block's lines (or SysTick's exception) could be taken; a block with no
    // line listed might interrupt.
    bool known = false, canTake = false;
    for (const LineSource& line : lineSources_) {
      if (line.block == p) {
        known = true;
        canTake = canTake || takeable(line.interrupt);
      }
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

void Chip::eventsChanged(const Peripheral* block) {
  const auto it = std::find(timed_.begin(), timed_.end(), block);
  staleEvents_ |= it == timed_.end() ? kAllStale : 1u << (it - timed_.begin());
}

// The earliest event stays known unless the block it is in now has it later: a changed block can
// otherwise only bring it forward. Of events at the same instant, the first block's runs first.
Picos Chip::lookUpNextEvent() const {
  const std::uint32_t stale = staleEvents_ & ((1u << timed_.size()) - 1);
  staleEvents_ = 0;
  bool again = false;
  for (std::uint32_t rest = stale; rest != 0; rest &= rest - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(rest));
    eventAt_[i] = timed_[i]->nextEvent();
    again = again || (i == nextIndex_ && eventAt_[i] > nextEvent_);
  }
  if (again) {
    nextIndex_ = static_cast<std::size_t>(std::min_element(eventAt_.begin(), eventAt_.end()) -
                                          eventAt_.begin());
    nextEvent_ = eventAt_[nextIndex_];
    return nextEvent_;
  }
  nextEvent_ = eventAt_[nextIndex_];
  for (std::uint32_t rest = stale; rest != 0; rest &= rest - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(rest));
    if (eventAt_[i] < nextEvent_ || (eventAt_[i] == nextEvent_ && i < nextIndex_)) {
      nextEvent_ = eventAt_[i];
      nextIndex_ = i;
    }
  }
  return nextEvent_;
}

void Chip::advanceTo(Picos at) {
  while (nextEvent() <= at) {
    const std::size_t due = nextIndex_;
    now_ = std::max(now_, eventAt_[due]);
    staleEvents_ |= 1u << due;
    try {
      timed_[due]->runEvent();
    } catch (const Stop& stop) {
      if (!eventStop_)
        throw;
      eventStop_(stop);
    }
    updateLines(timed_[due]);
  }
  now_ = std::max(now_, at);
}

}  // namespace sim
