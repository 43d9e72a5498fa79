/*
 * Converts steady-clock time to simulated time through `start_`, the wall instant at which
 * simulated time was 0.
 */
#include "session/pacing.h"

#include <chrono>

namespace sim::session {

namespace {

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void WallClock::startAt(Picos now) {
  start_ = steadyNanos() - now / kNanosecond;
  heldSince_ = steadyNanos();  // a hold under way counts from here on
}

void WallClock::hold() {
  heldSince_ = steadyNanos();
}

void WallClock::release() {
  // Moving the start forward by the hold's length keeps it out of elapsed().
  start_ += steadyNanos() - heldSince_;
}

Picos WallClock::elapsed() const {
  return (steadyNanos() - start_) * kNanosecond;
}

}  // namespace sim::session
