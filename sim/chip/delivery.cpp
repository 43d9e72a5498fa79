// Exception priority and the choice of what the core takes next (chip/exceptions.h).
#include <algorithm>
#include <stdexcept>

#include "chip/exceptions.h"

namespace sim {

namespace {
// Thread mode runs below every exception priority.
constexpr int kThreadPriority = 256;
// The part implements the top three bits of each priority byte.
constexpr std::uint8_t kImplementedBits = 0xE0u;
}  // namespace

void Exceptions::reset() {
  pending_.reset();
  enabled_.reset();
  level_.reset();
  priority_.fill(0);
  active_.clear();
}

int Exceptions::priorityOf(unsigned exception) const {
  switch (exception) {
    case 1:
      return -3;
    case kNmi:
      return -2;
    case kHardFault:
      return -1;
    default:
      return priority_[exception] & kImplementedBits;
  }
}

int Exceptions::executionPriority(bool primask) const {
  int priority = kThreadPriority;
  for (unsigned exception : active_)
    priority = std::min(priority, priorityOf(exception));
  // The mask raises the execution priority to 0: only NMI and the hard fault get through.
  return primask ? std::min(priority, 0) : priority;
}

unsigned Exceptions::next(bool primask) const {
  const unsigned best = highestPending();
  return best != 0 && priorityOf(best) < executionPriority(primask) ? best : 0;
}

bool Exceptions::interruptPending() const {
  for (std::size_t e = pending_._Find_next(kFirstInterrupt - 1); e < kExceptionCount;
       e = pending_._Find_next(e)) {
    if (enabled_.test(e - kFirstInterrupt))
      return true;
  }
  return false;
}

unsigned Exceptions::highestPending() const {
  if (pending_.none())
    return 0;
  unsigned best = 0;
  int bestPriority = kThreadPriority;
  // Only the pending ones are looked at: a core polling inside a handler asks this on every
  // access, with the handler's own interrupt pending again.
  for (std::size_t e = pending_._Find_first(); e < kExceptionCount; e = pending_._Find_next(e)) {
    const auto exception = static_cast<unsigned>(e);
    if (exception < 2)
      continue;
    if (exception >= kFirstInterrupt && !enabled_.test(exception - kFirstInterrupt))
      continue;
    const int priority = priorityOf(exception);
    if (priority < bestPriority) {
      best = exception;
      bestPriority = priority;
    }
  }
  return best;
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
    pending_.set(exception);
}

void Exceptions::drive(unsigned interrupt, bool high) {
  const unsigned exception = kFirstInterrupt + interrupt;
  const bool rising = high && !level_.test(interrupt);
  if (high && (!isActive(exception) || rising))
    pending_.set(exception);
  level_.set(interrupt, high);
}

void Exceptions::setPriority(unsigned exception, std::uint8_t value) {
  priority_[exception] = value & kImplementedBits;
}

}  // namespace sim
