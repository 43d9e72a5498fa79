// Keeping simulated time level with the wall clock, for sessions that run at the part's own speed
// (a terminal, a debugger, a serial device). Scripted runs never read the wall clock.
#pragma once

#include <cstdint>

#include "chip/time.h"

namespace sim::session {

class WallClock {
 public:
  // Simulated time `now` is where the wall clock stands from here on.
  void startAt(Picos now);
  // While the core is halted (a debugger), simulated time stands still: the wall clock's lead is
  // not made up afterwards.
  void hold();
  void release();
  // Wall time since the start, in simulated time.
  Picos elapsed() const;

 private:
  std::int64_t start_ = 0;
  std::int64_t heldSince_ = 0;
};

}  // namespace sim::session
