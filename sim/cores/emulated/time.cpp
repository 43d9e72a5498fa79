// Time on the emulated core: clocks counted as instructions run, and the chip's time kept level
// with them.
#include "cortex.h"

#include <algorithm>
#include <limits>

namespace sim::emulated {

Picos Cortex::coreTime() const {
  return syncedTime_ + clocksToPicos(cycles_ - syncedCycles_, hz_);
}

void Cortex::syncChip() {
  const Picos now = coreTime();
  if (now > chip_.now())
    chip_.advanceTo(now);
}

// After the chip's time has jumped ahead (an idle skip) or its clock changed rate, the clock count
// starts afresh from the chip's time.
void Cortex::rebase() {
  syncedTime_ = std::max(chip_.now(), coreTime());
  syncedCycles_ = cycles_;
  hz_ = chip_.clockHz();
}

void Cortex::scheduleCheck() {
  const Picos next = std::min(chip_.nextEvent(), board_.syncAt());
  if (next == kNever) {
    checkAt_ = std::numeric_limits<std::uint64_t>::max();
    return;
  }
  const Picos now = coreTime();
  const std::uint64_t clocks = next <= now ? 1 : picosToClocks(next - now - 1, hz_) + 1;
  checkAt_ = cycles_ + clocks;
}

}  // namespace sim::emulated
