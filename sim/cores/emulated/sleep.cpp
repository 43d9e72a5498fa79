// Sleep: WFI waits until an exception would be taken (or, with PRIMASK set, one is pending that
// would be but for it), WFE until an event (SEV, an exception, a new pending interrupt with
// SCR.SEVONPEND), and sleep-on-exit after the last handler until the next exception. Simulated
// time skips to the wake-up; the time asleep is counted.
#include <bitset>

#include "cortex.h"

namespace sim::emulated {

namespace {

std::bitset<kInterruptCount> pendingInterrupts(const Exceptions& exceptions) {
  std::bitset<kInterruptCount> set;
  for (unsigned k = 0; k < kInterruptCount; ++k)
    set[k] = exceptions.pending(kFirstInterrupt + k);
  return set;
}

}  // namespace

void Cortex::sleep(bool forEvent) {
  if (forEvent && eventRegister_) {
    eventRegister_ = false;
    return;
  }
  syncChip();
  const Picos start = chip_.now();
  const std::uint64_t from = observers_.empty() ? 0 : clockCount();
  const std::bitset<kInterruptCount> pendingBefore = pendingInterrupts(chip_.exceptions);
  for (;;) {
    const Masks m = masks();
    if (chip_.exceptions.next(m) != 0 || (!forEvent && chip_.exceptions.wakesFromSleep(m)))
      break;
    if (forEvent &&
        (eventRegister_ ||
         (chip_.core.sevOnPend() && (pendingInterrupts(chip_.exceptions) & ~pendingBefore).any())))
      break;
    if (board_.over(m)) {
      // A run that ends asleep slept until its end.
      asleep_ += chip_.now() - start;
      if (!observers_.empty())
        observeIdle(from);
      board_.end(0, "");
    }
    // A debugger's Ctrl-C wakes the core to halt it.
    if (debugger_ && board_.attention() && debugger_->interruptRequested()) {
      haltNext_ = "S02";
      break;
    }
    board_.idleUntil(chip_.nextEvent());
    rebase();
  }
  asleep_ += chip_.now() - start;
  if (!observers_.empty())
    observeIdle(from);
  if (forEvent)
    eventRegister_ = false;
  checkSoon();
}

}  // namespace sim::emulated
