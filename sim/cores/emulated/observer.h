// What a profile or a coverage report sees of a run on the emulated core: the blocks of
// instructions as they run, the exceptions as their handlers start and return, and the stretches
// the core spends idle. Times are system clocks since reset. The core calls an observer only when
// one is attached, so a run without one pays nothing for it.
#pragma once

#include <cstdint>
#include <span>

namespace sim::emulated {

struct BlockRun {
  std::uint32_t address = 0;
  // The addresses of the instructions that ran, in order.
  std::span<const std::uint32_t> instructions;
  std::uint64_t start = 0, end = 0;
  // It ended in a BL or BLX: the next block is a function the block called, and the address after
  // the block is where that function returns to.
  bool called = false;
  std::uint32_t returnAddress = 0;
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void ran(const BlockRun& block) = 0;
  // The handler of `exception` starts at `at`; `latency` clocks after the exception became
  // pending.
  virtual void entered(unsigned exception, std::uint64_t at, std::uint64_t latency) = 0;
  // The handler of `exception` returned; what runs from `at` on is what it returns to (or, after a
  // tail-chain, the next handler, entered at the same time).
  virtual void returned(unsigned exception, std::uint64_t at) = 0;
  // The core did nothing from `from` to `to`: asleep, or in a loop that could make no progress.
  virtual void idled(std::uint64_t from, std::uint64_t to) = 0;
};

}  // namespace sim::emulated
