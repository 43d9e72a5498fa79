// The exception decision (chip/exceptions.h), after the architecture's ExecutionPriority() and
// the rules for taking, escalating and locking up.
#include "chip/exceptions.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

// The clock pointer and the pending times survive a reset; a time is overwritten when its
// exception next becomes pending.
void Exceptions::reset() {
  pending_.reset();
  enabled_.reset();
  level_.reset();
  handlerEnabled_.reset();
  priority_.fill(0);
  priorityGroup_ = 0;
  sysTickCounting_ = false;
  active_.clear();
}

int Exceptions::priorityOf(unsigned exception) const {
  switch (exception) {
    case kReset:
      return -3;
    case kNmi:
      return -2;
    case kHardFault:
      return -1;
    default:
      return priority_[exception];
  }
}

int Exceptions::groupPriority(int priority) const {
  // Rounding would spoil the fixed priorities: -1 - (-1 % 2) is 0, which would let PRIMASK hold
  // back the hard fault.
  if (priority < 0)
    return priority;
  // Bits [PRIGROUP:0] are the subpriority.
  const int subgroup = 2 << priorityGroup_;
  // With PRIGROUP 5 a subgroup spans 64, so 0x60 rounds down to 0x40 and the two cannot preempt
  // each other; with 7 every configurable priority becomes 0.
  return priority - priority % subgroup;
}

bool Exceptions::takeable(unsigned exception) const {
  if (exception >= kFirstInterrupt)
    return enabled_.test(exception - kFirstInterrupt);
  switch (exception) {
    case kNmi:
    case kHardFault:
    case kSvCall:
    case kPendSv:
    case kSysTick:
      return true;
    case kMemManage:
    case kBusFault:
    case kUsageFault:
      return handlerEnabled_.test(exception);
    default:
      return false;  // reset, the debug monitor, the reserved numbers
  }
}

bool Exceptions::before(unsigned a, unsigned b) const {
  const int pa = priorityOf(a), pb = priorityOf(b);
  // Comparing whole priorities gives the group order as well, since rounding down keeps the order.
  return pa != pb ? pa < pb : a < b;
}

int Exceptions::executionPriority(const Masks& masks) const {
  int highest = kThreadPriority;
  // All active exceptions count, not just the innermost, since a priority may be rewritten while
  // its handler is active.
  for (unsigned exception : active_)
    highest = std::min(highest, groupPriorityOf(exception));
  int boosted = kThreadPriority;
  // A BASEPRI such as 0x1F has no implemented bit set and so masks nothing. Each later mask may
  // simply overwrite the earlier, because BASEPRI gives 0 or more, PRIMASK 0 and FAULTMASK -1.
  if ((masks.basepri & kImplementedPriorityBits) != 0)
    boosted = groupPriority(masks.basepri & kImplementedPriorityBits);
  if (masks.primask)
    boosted = 0;
  if (masks.faultmask)
    boosted = -1;
  return std::min(highest, boosted);
}

unsigned Exceptions::highestPending() const {
  unsigned best = 0;
  // Only the pending ones are looked at: a core polling inside a handler asks this on every
  // access, with the handler's own interrupt pending again.
  for (std::size_t e = pending_._Find_first(); e < kExceptionCount; e = pending_._Find_next(e)) {
    const auto exception = static_cast<unsigned>(e);
    // 0 can mean none because takeable() refuses exception 0.
    if (takeable(exception) && (best == 0 || before(exception, best)))
      best = exception;
  }
  return best;
}

bool Exceptions::preempts(unsigned exception, const Masks& masks) const {
  return groupPriorityOf(exception) < executionPriority(masks);
}

unsigned Exceptions::next(const Masks& masks) const {
  const unsigned best = highestPending();
  // Testing the best alone is enough: if its group cannot preempt, no other pending one's can.
  return best != 0 && preempts(best, masks) ? best : 0;
}

bool Exceptions::wakesFromSleep(const Masks& masks) const {
  if (next(masks) != 0)
    return true;
  Masks unmasked = masks;
  // BASEPRI and FAULTMASK still apply: with BASEPRI 0x40 and PRIGROUP 0, a pending interrupt at
  // 0x60 does not wake the core.
  unmasked.primask = false;
  return masks.primask && next(unmasked) != 0;
}

bool Exceptions::couldBePreempted(const Masks& masks) const {
  const int running = executionPriority(masks);
  if (sysTickCounting_ && groupPriorityOf(kSysTick) < running)
    return true;
  for (std::size_t k = enabled_._Find_first(); k < kInterruptCount; k = enabled_._Find_next(k)) {
    if (groupPriorityOf(kFirstInterrupt + static_cast<unsigned>(k)) < running)
      return true;
  }
  return false;
}

Exceptions::Raised Exceptions::raise(unsigned exception, const Masks& masks) {
  const int running = executionPriority(masks);
  const bool configurable = exception != kNmi && exception != kHardFault;
  // A bus fault at 0x40 raised in a handler at 0x20 fails this test and ends as {kHardFault,
  // true}; NMI and the hard fault skip it.
  if (!configurable || (takeable(exception) && groupPriorityOf(exception) < running)) {
    if (exception == kHardFault && running <= -1)
      return {0, false};
    pend(exception);
    return {exception, false};
  }
  // It cannot be taken now, and a synchronous exception cannot wait: the hard fault takes it,
  // unless the core already runs at the hard fault's priority or above.
  if (running <= -1)
    return {0, true};
  pend(kHardFault);
  return {kHardFault, true};
}

Exceptions::Raised Exceptions::raiseAsync(unsigned exception) {
  if (takeable(exception)) {
    pend(exception);
    return {exception, false};
  }
  pend(kHardFault);
  return {kHardFault, true};
}

bool Exceptions::interruptPending() const {
  // _Find_next() searches strictly after its argument, so starting at 15 includes exception 16,
  // interrupt 0.
  for (std::size_t e = pending_._Find_next(kFirstInterrupt - 1); e < kExceptionCount;
       e = pending_._Find_next(e)) {
    if (enabled_.test(e - kFirstInterrupt))
      return true;
  }
  return false;
}

bool Exceptions::isActive(unsigned exception) const {
  return std::find(active_.begin(), active_.end(), exception) != active_.end();
}

void Exceptions::acknowledge(unsigned exception) {
  pending_.reset(exception);
  active_.push_back(exception);
}

void Exceptions::complete(unsigned exception) {
  if (active_.empty() || active_.back() != exception)
    throw std::logic_error("return from an exception that is not the running one");
  active_.pop_back();
  if (exception >= kFirstInterrupt && level_.test(exception - kFirstInterrupt))
    setPending(exception);
}

void Exceptions::yieldEntry(unsigned entering, unsigned later) {
  if (active_.empty() || active_.back() != entering)
    throw std::logic_error("late arrival over an exception that is not being entered");
  active_.pop_back();
  // Set directly, not by setPending(), so pendingSince() keeps the first arrival's time though its
  // entry was given up.
  pending_.set(entering);
  acknowledge(later);
}

void Exceptions::drive(unsigned interrupt, bool high) {
  const unsigned exception = kFirstInterrupt + interrupt;
  const bool rising = high && !level_.test(interrupt);
  // A steady high level is ignored while active, else the handler would run again even after
  // lowering its line; complete() looks at the level instead. level_ must still hold the previous
  // state here to show the edge.
  if (high && (!isActive(exception) || rising))
    setPending(exception);
  level_.set(interrupt, high);
}

void Exceptions::setPriority(unsigned exception, std::uint8_t value) {
  // A written 0xFF is kept, and read back by priorityByte(), as 0xE0.
  priority_[exception] = value & kImplementedPriorityBits;
}

}  // namespace sim
