// Running a whole firmware image against the chip model, as the part would run it.
//
// The firmware runs on one "core thread" from entry 1 of its vector table. Simulated time is that
// thread's CPU time times the speed, so a descheduled core stops the clock instead of letting a
// timer overtake its code: a scripted run gives the same bytes on a busy machine as on an idle one.
// Interrupts reach the core as one signal whose handler is the exception entry: it takes the
// lowest-numbered deliverable interrupt, runs its vector, and tail-chains until nothing is left;
// the signal stays blocked while it runs, so equal-priority handlers never nest. Every driver
// operation of the core blocks the signal while it holds the model lock (a handler taking the lock
// the interrupted code holds would deadlock) and raises the signal to itself on the way out when it
// made something deliverable. A scheduler thread moves the model on every ~75 us of wall time and
// signals the core when something became due while it runs code that never calls the model.
//
// A fault of the firmware (a closed clock gate, a base the chip lacks, ...) ends the process with
// exit status 3, a core that stays in one handler for 2 simulated seconds with status 4.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostchip/chip.h"

namespace hostchip {

inline constexpr int kExitFault = 3;
inline constexpr int kExitHung = 4;

// What the process leaves behind when the model ends it.
struct ExitReport {
  int code = 0;
  std::string message;              // already "chip model: ..." formatted, without line break
  std::string output;               // terminal bytes not yet handed to SimulationOptions::output
  std::vector<std::string> record;  // the model's record, in the format of Chip::record()
};

struct SimulationOptions {
  const Vector* vectors = nullptr;  // the image's table; entry 1 is the reset handler
  double speed = 1.0;               // simulated seconds per second of core CPU time
  // Scripted run: time at which the run ends, once no handler is active or deliverable. Nothing
  // external happens after it (typed bytes, time-outs, timer periods), so the bytes are exact.
  std::optional<Nanos> endAt;
  // Receives the bytes the terminal gets (UART0 on its pin), from the scheduler thread, in order.
  std::function<void(std::string_view)> output;
  // Minimum wall time between two output calls; 0 hands bytes over on every scheduler pass.
  double outputIntervalSeconds = 0.0;
  // Called once, from whichever thread, before the model ends the process on a fault or hang.
  std::function<void(const ExitReport&)> onExit;
};

// Starts the core thread at the reset vector, and the scheduler. Once per process; the model should
// be in its reset state, with typed input already placed on the line if any.
void startSimulation(SimulationOptions options);

// Blocks until a scripted run has reached its end (the core is then halted for good).
void waitForEnd();

// Halts the core where it is, stops the scheduler and returns the terminal bytes it had not yet
// handed to `output`. Nothing the firmware does afterwards reaches the model.
std::string haltSimulation();

}  // namespace hostchip
