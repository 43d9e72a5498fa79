// Time on the emulated core: clocks counted per block as the blocks run, and the chip's time kept
// level with them. The rates the part runs at give whole picoseconds per clock (16 MHz: 62.5 ns
// is 62,500 ps), so time is a multiplication; only an odd rate takes the long division.
#include <algorithm>
#include <limits>

#include "cortex.h"

namespace sim::emulated {

Picos Cortex::coreTime() const {
  const std::uint64_t clocks = cycles_ - syncedCycles_;
  return syncedTime_ + (picosPerClock_ != 0 ? static_cast<Picos>(clocks * picosPerClock_)
                                            : clocksToPicos(clocks, hz_));
}

void Cortex::syncChip() {
  const Picos now = coreTime();
  if (now > chip_.now())
    chip_.advanceTo(now);
}

// After the chip's time has jumped ahead (an idle skip) or its clock changed rate, the clock count
// starts afresh from the chip's time.
void Cortex::rebase() {
  syncedTime_ = hz_ == 0 ? chip_.now() : std::max(chip_.now(), coreTime());
  syncedCycles_ = cycles_;
  if (const std::uint32_t hz = chip_.clockHz(); hz != hz_) {
    if (hz_ != 0)
      clocksBefore_ += static_cast<std::uint64_t>(picosToClocks(syncedTime_ - rateSince_, hz_));
    rateSince_ = syncedTime_;
    hz_ = hz;
    picosPerClock_ = hz != 0 && kSecond % hz == 0 ? static_cast<std::uint64_t>(kSecond / hz) : 0;
  }
}

std::uint64_t Cortex::clockOf(Picos at) const {
  const Picos now = coreTime();
  if (at <= now)
    return cycles_;
  const auto ahead = static_cast<std::uint64_t>(at - now - 1);
  return cycles_ +
         (picosPerClock_ != 0 ? ahead / picosPerClock_ : picosToClocks(at - now - 1, hz_)) + 1;
}

void Cortex::scheduleCheck() {
  const Picos next = std::min(chip_.nextEvent(), board_.syncAt());
  if (next == kNever) {
    checkAt_ = std::numeric_limits<std::uint64_t>::max();
    return;
  }
  checkAt_ = next <= coreTime() ? cycles_ + 1 : clockOf(next);
}

}  // namespace sim::emulated
