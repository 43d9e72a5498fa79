// The one policy both cores apply to code that has stopped making progress: a loop nothing can
// preempt (a handler, or code with interrupts masked) can only go on for ever, unless what it
// reads can still change by itself. Each core tells what it sees; this decides and words the stop.
#pragma once

#include <optional>
#include <string>

#include "chip/stop.h"
#include "chip/time.h"

namespace sim::cores {

// A poll that keeps reading the same value this long, where nothing can preempt it, waits for
// something that is not coming.
inline constexpr Picos kHungAfter = 2 * kSecond;
// A handler still running this long after a scripted session's end has hung the session.
inline constexpr Picos kOverrunLimit = 10 * kSecond;

// A loop the core has caught going round without progress.
struct Standstill {
  unsigned active = 0;  // the running exception, 0 in thread mode
  bool masked = false;  // a mask set (PRIMASK, FAULTMASK or BASEPRI)
  // Something may still preempt it (the chip's decision, from every mask: an enabled interrupt of
  // higher priority, SysTick counting, a pass that opens the masks on its way): then the loop
  // merely waits, and time may skip to the next event.
  bool preemptible = false;
  // It reads registers that the chip may still change by itself; a loop that reads nothing of the
  // kind is parked at once.
  bool polling = false;
  // The core proved that a pass changes nothing at all (every register, every write, every read
  // the same): then a poll with nothing due to change what it reads is over at once. A core that
  // cannot see the registers waits out kHungAfter instead.
  bool provenFixpoint = false;
};

// How the run ends, and why.
struct Verdict {
  StopKind kind;
  bool nothingDue;  // hung because nothing scheduled can change what it reads
};

class ProgressWatch {
 public:
  // Judges a loop that nothing can preempt, seen at `now` with the chip's next event at `next`:
  // none while it may still end (a poll whose register can change), else how the run ends.
  std::optional<Verdict> judge(const Standstill& s, Picos now, Picos next);
  // The loop made progress, or another began: the time a poll has been stuck starts over.
  void progressed() { stuckSince_ = kNever; }

  // The stop that ends the run, worded from what the core knows: where the loop runs
  // ("wait+0x4") and what it reads ("SYSCTL RIS as 0x100"), either of them may be empty.
  static Stop stop(const Verdict& verdict, const Standstill& s, const std::string& code,
                   const std::string& reads);

 private:
  Picos stuckSince_ = kNever;
};

}  // namespace sim::cores
