// The native core (cores/native/native.h).
#include <string>

#include "chip/text.h"
#include "cores/costs.h"
#include "cores/native/native.h"
#include "cores/progress.h"
#include "hw/access.h"

namespace sim::native {

using session::Board;
using session::board;

namespace {

struct CoreState {
  const Vector* vectors = nullptr;
  bool primask = false;
  // The watch for a core that no longer makes progress.
  bool accessSinceIdle = true;
  bool lastWasRead = false;
  std::uint32_t lastAddress = 0, lastValue = 0;
  cores::ProgressWatch watch;
  std::uint64_t accesses = 0, idlePasses = 0;
};

CoreState g_core;

Board& b() {
  return board();
}

Masks masks() {
  Masks m;
  m.primask = g_core.primask;
  return m;
}

// What the one progress policy needs to know of where the core is: whether anything may still
// preempt it decides the chip, from the masks.
cores::Standstill standstillHere(bool polling) {
  const Exceptions& x = b().chip.exceptions;
  cores::Standstill s{x.active(), g_core.primask, false, polling, !polling};
  s.preemptible = (s.active == 0 && !s.masked) || x.couldBePreempted(masks());
  return s;
}

[[noreturn]] void stopped(const Stop& stop) {
  b().end(stop);
}

// Lets `clocks` of the system clock pass, and ends the session where it must.
void step(unsigned clocks) {
  Board& board = b();
  Chip& chip = board.chip;
  chip.advanceTo(chip.now() + clocksToPicos(clocks, chip.clockHz()));
  if (!board.inSession())
    return;
  if (chip.now() >= board.syncAt())
    board.sync();
  if (board.over(masks()))
    board.end(0, "");
}

// Takes what can preempt now, as nested calls: each handler runs to its return, and one that
// can preempt what the return goes back to follows at once (tail-chaining, at its own cost).
void deliver() {
  if (g_core.vectors == nullptr)
    return;
  Chip& chip = b().chip;
  unsigned exception = chip.exceptions.next(masks());
  unsigned entryClocks = cores::kEntryClocks;
  while (exception != 0) {
    const Vector handler = g_core.vectors[exception];
    if (handler == nullptr) {
      stopped(Stop(StopKind::violation,
                   "exception " + std::to_string(exception) +
                       " is taken, but its vector table entry is 0: the part would fault on "
                       "the vector fetch"));
    }
    chip.exceptionEntered(exception);
    step(entryClocks);
    g_core.accessSinceIdle = true;
    handler();
    chip.exceptionReturned(exception);
    exception = chip.exceptions.next(masks());
    if (exception == 0)
      step(cores::kReturnClocks);
    entryClocks = cores::kTailChainClocks;
  }
}

// The same status read again and again where nothing can preempt it: the core cannot tell a
// wait from a counted delay (it sees no registers), so it never skips one, and a poll has hung
// only once the value has stood for the policy's time.
void watchRead(std::uint32_t address, std::uint32_t value) {
  const bool same =
      g_core.lastWasRead && address == g_core.lastAddress && value == g_core.lastValue;
  g_core.lastWasRead = true;
  g_core.lastAddress = address;
  g_core.lastValue = value;
  if (!same)
    g_core.watch.progressed();
  Chip& chip = b().chip;
  const cores::Standstill standstill = standstillHere(true);
  if (standstill.preemptible || !b().inSession())
    return;
  if (const auto verdict = g_core.watch.judge(standstill, chip.now(), chip.nextEvent())) {
    stopped(cores::ProgressWatch::stop(*verdict, standstill, "",
                                       chip.registerName(address) + " as " + hex(value)));
  }
}

}  // namespace

void attachVectors(const Vector* table) {
  g_core.vectors = table;
}

std::uint64_t accesses() {
  return g_core.accesses;
}

std::uint64_t idlePasses() {
  return g_core.idlePasses;
}

void reset() {
  const Vector* vectors = g_core.vectors;
  g_core = CoreState{};
  g_core.vectors = vectors;
  b().chip.reset();
}

void runFromReset(const Vector* table) {
  attachVectors(table);
  table[1]();
  stopped(Stop(StopKind::violation, "the reset handler returned; it must hand over for good"));
}

}  // namespace sim::native

using namespace sim;
using namespace native;

extern "C" uint32_t hwRead32(uint32_t address) {
  ++g_core.accesses;
  step(kAccessClocks);
  std::uint32_t value = 0;
  try {
    value = b().chip.read(address);
  } catch (const Stop& stop) {
    if (!b().inSession())
      throw;
    stopped(stop);
  }
  g_core.accessSinceIdle = true;
  watchRead(address, value);
  deliver();
  return value;
}

extern "C" void hwWrite32(uint32_t address, uint32_t value) {
  ++g_core.accesses;
  step(kAccessClocks);
  try {
    b().chip.write(address, value);
    if (b().chip.scb.takeResetRequest()) {
      throw Stop(StopKind::notModelled,
                 "a system reset (AIRCR.SYSRESETREQ): the native core cannot start the firmware "
                 "over; the emulated core can");
    }
  } catch (const Stop& stop) {
    if (!b().inSession())
      throw;
    stopped(stop);
  }
  g_core.accessSinceIdle = true;
  g_core.lastWasRead = false;
  deliver();
}

extern "C" void IdleSpin(void) {
  ++g_core.idlePasses;
  step(kIdleClocks);
  Board& board = b();
  Chip& chip = board.chip;
  const cores::Standstill standstill = standstillHere(false);
  if (!standstill.preemptible) {
    // An idle pass with no access since the last one does nothing at all.
    if (!g_core.accessSinceIdle && board.inSession()) {
      if (const auto verdict = g_core.watch.judge(standstill, chip.now(), chip.nextEvent()))
        stopped(cores::ProgressWatch::stop(*verdict, standstill, "", ""));
    }
    g_core.accessSinceIdle = false;
    return;
  }
  g_core.accessSinceIdle = false;
  g_core.lastWasRead = false;
  const Picos next = chip.nextEvent();
  if (board.inSession())
    board.idleUntil(next);
  else if (next != kNever)
    chip.advanceTo(next);
  if (board.inSession() && board.over(masks()))
    board.end(0, "");
  deliver();
}

extern "C" void hwCpsie(void) {
  Chip& chip = b().chip;
  chip.record.event(chip.now(), "cpsie i");
  g_core.primask = false;
  deliver();
}

extern "C" void hwCpsid(void) {
  Chip& chip = b().chip;
  chip.record.event(chip.now(), "cpsid i");
  g_core.primask = true;
}
