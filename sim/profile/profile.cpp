#include "profile/profile.h"

#include <algorithm>

namespace sim::profile {

Profile::Profile(const FunctionTable& functions, FrameSink* sink)
    : table_(functions),
      sink_(sink),
      functions_(functions.size()),
      openFrames_(functions.size()),
      outermost_(functions.size()) {}

void Profile::account(std::uint64_t to, bool idle) {
  if (to <= now_)
    return;
  const std::size_t f = stack_.empty() ? table_.outside() : stack_.back().function;
  const std::uint64_t clocks = to - now_;
  functions_[f].self += clocks;
  if (idle) {
    functions_[f].idle += clocks;
    idle_ += clocks;
  }
  now_ = to;
}

void Profile::open(Frame frame, std::uint64_t at, bool call) {
  const std::size_t f = frame.function;
  if (call)
    ++functions_[f].calls;
  if (openFrames_[f]++ == 0)
    outermost_[f] = at;
  stack_.push_back(frame);
  if (sink_ != nullptr)
    sink_->opened(f, at);
}

void Profile::closeTop(std::uint64_t at) {
  const std::size_t f = stack_.back().function;
  stack_.pop_back();
  // A function on the stack more than once (recursion) is counted from its outermost frame.
  if (--openFrames_[f] == 0)
    functions_[f].total += at - outermost_[f];
  if (sink_ != nullptr)
    sink_->closed(f, at);
}

void Profile::enter(std::uint32_t address) {
  const std::size_t f = table_.at(address);
  if (call_) {
    Frame callee;
    callee.function = f;
    callee.returnAddress = *call_;
    open(callee, now_, true);
    return;
  }
  // A return goes back to a caller within the same handler (or thread code): the search stops at
  // the frame of the handler that runs.
  for (std::size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i].returnAddress == address) {
      while (stack_.size() > i)
        closeTop(now_);
      break;
    }
    if (stack_[i].exception != 0)
      break;
  }
  if (stack_.empty()) {
    Frame first;
    first.function = f;
    open(first, now_, true);
  } else if (stack_.back().function != f) {
    Frame next = stack_.back();
    next.function = f;
    closeTop(now_);
    open(next, now_, address == table_[f].start);
  }
}

void Profile::ran(const emulated::BlockRun& block) {
  const std::uint64_t start = block.start;
  if (entry_) {
    // The handler's first block: its frame takes the entry's clocks as well.
    Frame handler;
    handler.function = table_.at(block.address);
    handler.exception = entry_->exception;
    handler.handlerStart = entry_->start;
    handler.interruptedCall = entry_->interruptedCall;
    handler.idleBefore = idle_;
    open(handler, entry_->opened, true);
    entry_.reset();
    account(start, false);
  } else {
    // What passed since the last block (an instruction the core ran itself) counts to the code
    // that ran it.
    account(start, false);
    enter(block.address);
  }
  account(block.end, false);
  call_.reset();
  if (block.called)
    call_ = block.returnAddress;
}

void Profile::entered(unsigned exception, std::uint64_t at, std::uint64_t latency) {
  ExceptionFigures& e = exceptions_[exception];
  ++e.entries;
  e.latencyMin = std::min(e.latencyMin, latency);
  e.latencyMax = std::max(e.latencyMax, latency);
  e.latencySum += latency;
  // A call whose callee has not started yet goes on after the return.
  entry_ = Entry{exception, now_, std::max(at, now_), call_};
  call_.reset();
}

void Profile::returned(unsigned, std::uint64_t at) {
  account(at, false);
  std::size_t i = stack_.size();
  while (i > 0 && stack_[i - 1].exception == 0)
    --i;
  if (i == 0)
    return;
  const Frame& handler = stack_[i - 1];
  ExceptionFigures& e = exceptions_[handler.exception];
  ++e.returns;
  const std::uint64_t duration = now_ - handler.handlerStart;
  e.durationMin = std::min(e.durationMin, duration);
  e.durationMax = std::max(e.durationMax, duration);
  e.durationSum += duration;
  e.idle += idle_ - handler.idleBefore;
  call_ = handler.interruptedCall;
  while (stack_.size() >= i)
    closeTop(now_);
}

void Profile::idled(std::uint64_t from, std::uint64_t to) {
  account(from, false);
  account(to, true);
}

void Profile::finish(std::uint64_t at) {
  account(at, true);
  while (!stack_.empty())
    closeTop(now_);
}

}  // namespace sim::profile
