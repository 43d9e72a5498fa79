// The native core: the firmware compiled for the host runs on the calling thread, and its register
// layer's every access (hwRead32, hwWrite32), idle pass (IdleSpin) and change of the processor
// mask (hwCpsie, hwCpsid) reaches the process's board here.
//
// Time is counted, not measured: each access and each idle pass costs a fixed number of system
// clocks, exception entry, return and tail-chaining what they take on the part (cores/costs.h),
// and the code between accesses none; so a run gives the same bytes whatever the host is doing.
// Interrupts are taken after an access or an idle pass, through the image's own vector table, as
// nested calls: one runs only when it can preempt what runs now, and handlers of equal priority
// tail-chain.
//
// The clocks of an access pass before it reaches the chip, so any access comes at least 4 clocks
// after the one before: more than the 3 a peripheral needs after the write that opens its clock
// gate. A block accessed right after its gate write therefore always answers here, the way it
// answers on the part after the usual read-back of the gate. The native core cannot see the code
// between two accesses, so it cannot tell when they would come closer on the part (a store right
// behind a store takes one clock there); the emulated core, which counts the instructions' own
// clocks, judges that. What the native core checks is the order and the values of the accesses.
//
// An idle pass moves time on to the next event while an interrupt could still preempt it (in
// thread mode with the mask clear, or one of higher priority enabled). One that nothing can
// preempt can only go on for ever: the core is parked. A handler that
// reads one status register for 2 simulated seconds without its value changing waits for ever:
// the core is hung. Either ends the session.
#pragma once

#include <cstdint>

#include "session/board.h"

namespace sim::native {

using Vector = void (*)();

inline constexpr unsigned kAccessClocks = 4;
inline constexpr unsigned kIdleClocks = 4;

// Interrupts go through `table` from now on; without one they only become pending (the tests
// that call handlers themselves).
void attachVectors(const Vector* table);
// Resets the core's own state (the mask, the idle and poll watch) with the chip.
void reset();
// Register accesses and idle passes so far.
std::uint64_t accesses();
std::uint64_t idlePasses();
// Runs the image from its reset vector inside the board's session; never returns.
[[noreturn]] void runFromReset(const Vector* table);

}  // namespace sim::native
