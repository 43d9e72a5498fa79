// Where the clocks of a run on the emulated core went: per function its calls and its clocks, self
// and total, per exception its entries, latency and duration, and how much of the time the core
// was busy.
//
// Calls and returns come from the blocks as they run. A block that ends in a taken BL or BLX calls
// the function the next block starts in; a block that starts at a return address on the shadow
// stack returns there, closing every frame above it (so a tail call, or a return by POP {pc},
// LDR pc or BX lr, unwinds like any other); a block that goes on in another function without
// either replaces the frame on top (a tail call, counted as a call when it lands on the
// function's first instruction). An exception entry pushes its handler as a frame over whatever
// runs, and its return closes it with everything above it.
//
// Every clock of the run counts to the function on top of the stack when it passed, so the self
// clocks of all functions add up to the run's: an exception's entry and return count to its
// handler, the clocks before the first instruction to "(no function)". Idle stretches (asleep, or
// a loop that could make no progress, skipped) count to the function that waited, as its self
// clocks and its idle ones, and not as busy.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "cores/emulated/observer.h"
#include "profile/functions.h"

namespace sim::profile {

// Told of every frame as it opens and closes, in order; frames close in the reverse order of their
// opening.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void opened(std::size_t function, std::uint64_t at) = 0;
  virtual void closed(std::size_t function, std::uint64_t at) = 0;
};

struct FunctionFigures {
  std::uint64_t calls = 0;
  std::uint64_t self = 0;   // clocks with the function on top of the stack
  std::uint64_t total = 0;  // clocks with the function anywhere on the stack
  std::uint64_t idle = 0;   // of the self clocks, those idle
};

struct ExceptionFigures {
  std::uint64_t entries = 0;
  // Clocks from the moment the exception became pending to its handler's first instruction.
  std::uint64_t latencyMin = std::numeric_limits<std::uint64_t>::max(), latencyMax = 0;
  std::uint64_t latencySum = 0;
  // Clocks from the handler's first instruction until what it returns to (or the next handler,
  // tail-chained) runs; only for the entries that returned.
  std::uint64_t returns = 0;
  std::uint64_t durationMin = std::numeric_limits<std::uint64_t>::max(), durationMax = 0;
  std::uint64_t durationSum = 0;
  std::uint64_t idle = 0;  // of the durations, the clocks idle (a handler waiting)
};

class Profile : public emulated::Observer {
 public:
  // `sink` (which may be null) sees the frames.
  Profile(const FunctionTable& functions, FrameSink* sink);

  void ran(const emulated::BlockRun& block) override;
  void entered(unsigned exception, std::uint64_t at, std::uint64_t latency) override;
  void returned(unsigned exception, std::uint64_t at) override;
  void idled(std::uint64_t from, std::uint64_t to) override;
  // The run ended at `at` (the clocks since the last that the core told count as idle): every frame
  // still open closes there.
  void finish(std::uint64_t at);

  // By the function table's index.
  const std::vector<FunctionFigures>& functions() const { return functions_; }
  const std::map<unsigned, ExceptionFigures>& exceptions() const { return exceptions_; }
  std::uint64_t clocks() const { return now_; }
  std::uint64_t idleClocks() const { return idle_; }

 private:
  struct Frame {
    std::size_t function = 0;
    std::optional<std::uint32_t> returnAddress;  // where its caller goes on, for a call
    unsigned exception = 0;                      // a handler's frame: its exception
    std::uint64_t handlerStart = 0;              // ... and when the handler's first instruction ran
    std::optional<std::uint32_t> interruptedCall;  // ... and the call it came between
    std::uint64_t idleBefore = 0;                  // ... and the run's idle clocks before it
  };
  struct Entry {
    unsigned exception;
    std::uint64_t opened, start;
    std::optional<std::uint32_t> interruptedCall;
  };

  // The clocks up to `to` count to the frame on top.
  void account(std::uint64_t to, bool idle);
  // The frames as they are once the block at `address` starts.
  void enter(std::uint32_t address);
  void open(Frame frame, std::uint64_t at, bool call);
  void closeTop(std::uint64_t at);

  const FunctionTable& table_;
  FrameSink* sink_;
  std::vector<FunctionFigures> functions_;
  std::vector<unsigned> openFrames_;      // per function: its frames on the stack
  std::vector<std::uint64_t> outermost_;  // per function: when its outermost frame opened
  std::map<unsigned, ExceptionFigures> exceptions_;
  std::vector<Frame> stack_;
  std::optional<std::uint32_t> call_;  // the last block called: where the callee returns to
  std::optional<Entry> entry_;         // an exception entered, its handler's first block to come
  std::uint64_t now_ = 0;              // the clocks counted so far
  std::uint64_t idle_ = 0;
};

}  // namespace sim::profile
