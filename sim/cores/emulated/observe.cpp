// What the core tells its observers. An exception's entry and return are told when the next block
// starts: that is the handler's first instruction (or what the return went back to), with the
// entry's clocks counted.
#include "cortex.h"

namespace sim::emulated {

std::uint64_t Cortex::clocksAt(Picos at) const {
  return clocksBefore_ + static_cast<std::uint64_t>(picosToClocks(at - rateSince_, hz_));
}

std::uint64_t Cortex::clockCount() const {
  return clocksAt(coreTime());
}

void Cortex::observeBlockStart() {
  blockStartClock_ = clockCount();
  if (returnedPending_ != 0) {
    for (Observer* o : observers_)
      o->returned(returnedPending_, blockStartClock_);
    returnedPending_ = 0;
  }
  if (enteredPending_ != 0) {
    const Picos since = chip_.exceptions.pendingSince(enteredPending_);
    const Picos now = coreTime();
    const auto latency =
        static_cast<std::uint64_t>(picosToClocks(now > since ? now - since : 0, hz_));
    for (Observer* o : observers_)
      o->entered(enteredPending_, blockStartClock_, latency);
    enteredPending_ = 0;
  }
}

void Cortex::observeBlockEnd(std::size_t ran, bool ranToEnd) {
  BlockRun run;
  run.address = block_->address;
  run.instructions = std::span<const std::uint32_t>(block_->starts.data(), ran);
  run.start = blockStartClock_;
  run.end = clockCount();
  run.called = ranToEnd && block_->call;
  run.returnAddress = block_->end;
  for (Observer* o : observers_)
    o->ran(run);
}

void Cortex::observeByCore(std::uint32_t pc, std::uint64_t start) {
  BlockRun run;
  run.address = pc;
  run.instructions = std::span<const std::uint32_t>(&pc, 1);
  run.start = start;
  run.end = clockCount();
  for (Observer* o : observers_)
    o->ran(run);
}

void Cortex::observeIdle(std::uint64_t from) {
  const std::uint64_t to = clockCount();
  if (to > from) {
    for (Observer* o : observers_)
      o->idled(from, to);
  }
}

}  // namespace sim::emulated
