#include "session/board.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "cores/progress.h"

namespace sim::session {

namespace {

// How often a paced session looks at the wall clock and the keyboard, in simulated time.
constexpr Picos kPacingStep = kMillisecond;
// A scripted session hands the screen its bytes in pieces of this size.
constexpr std::size_t kScreenChunk = 4096;
// Longest the transmitters get to empty at the end.
constexpr Picos kDrainLimit = 100 * kMillisecond;

std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* stopWord(StopKind kind) {
  switch (kind) {
    case StopKind::busFault:
      return "bus fault: ";
    case StopKind::violation:
      return "fault: ";
    case StopKind::notModelled:
      return "not modelled: ";
    case StopKind::parked:
      return "parked: ";
    case StopKind::hung:
      return "hung: ";
  }
  return "";
}

}  // namespace

Board& board() {
  static Board instance;
  return instance;
}

void Board::start(SessionOptions options) {
  options_ = std::move(options);
  started_ = true;
  restart();
}

void Board::restart() {
  wallStart_ = steadyNanos() - chip.now() / kNanosecond;
  heldSince_ = steadyNanos();  // a hold under way counts from the restart on
  if (options_.end)
    chip.setHorizon(*options_.end);
  syncAt_ = paced() ? chip.now() + kPacingStep : kNever;
  if (options_.end)
    syncAt_ = std::min(syncAt_, *options_.end);
}

void Board::holdClock() {
  heldSince_ = steadyNanos();
}

void Board::releaseClock() {
  wallStart_ += steadyNanos() - heldSince_;
}

bool Board::attention() {
  const bool was = attention_;
  attention_ = false;
  return was;
}

Picos Board::wallElapsed() const {
  return (steadyNanos() - wallStart_) * kNanosecond;
}

void Board::flushScreen(bool all) {
  screenBuffer_ += chip.terminal.take();
  if (screenBuffer_.empty() || (!all && screenBuffer_.size() < kScreenChunk))
    return;
  if (options_.screen)
    options_.screen(screenBuffer_);
  screenBuffer_.clear();
}

// Waits up to `timeoutMs` (-1: for ever) for a key or the attention descriptor; keys are typed
// on the console at the chip's current time.
void Board::readKeys(int timeoutMs) {
  pollfd fds[2] = {{options_.keyboard, POLLIN, 0}, {options_.attentionFd, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0)
    return;
  if ((fds[1].revents & (POLLIN | POLLHUP)) != 0)
    attention_ = true;
  if ((fds[0].revents & (POLLIN | POLLHUP)) == 0)
    return;
  char keys[256];
  const ssize_t n = ::read(options_.keyboard, keys, sizeof keys);
  if (n < 0 && errno == EINTR)
    return;
  if (n <= 0)
    end(0, "");
  const std::string_view typed(keys, static_cast<std::size_t>(n));
  const std::size_t stop =
      options_.endKey < 0 ? std::string_view::npos : typed.find(static_cast<char>(options_.endKey));
  chip.type(chip.now(), typed.substr(0, stop));
  if (stop != std::string_view::npos)
    end(0, "");
}

void Board::sync() {
  if (endRequested_ != 0)
    end(0, "");
  const Picos now = chip.now();
  if (options_.end && now > *options_.end + cores::kOverrunLimit) {
    end(kExitHung, "chip model: hung: the handler of exception " +
                       std::to_string(chip.exceptions.active()) +
                       " still runs 10 simulated seconds after the session's end");
  }
  if (!paced()) {
    flushScreen(false);
    syncAt_ = options_.end && now < *options_.end ? *options_.end : now + kSecond;
    return;
  }
  flushScreen(true);
  const Picos wall = wallElapsed();
  const Picos ahead = now - wall;
  readKeys(ahead > 0 ? static_cast<int>(ahead / kMillisecond) : 0);
  syncAt_ = now + kPacingStep;
}

void Board::idleUntil(Picos until) {
  // The end itself is a moment to stop at: the core may be done by then.
  if (options_.end && chip.now() < *options_.end)
    until = std::min(until, *options_.end);
  if (!paced()) {
    if (until != kNever)
      chip.advanceTo(until);
    return;
  }
  flushScreen(true);
  for (;;) {
    const Picos wall = wallElapsed();
    if (until != kNever && wall >= until) {
      chip.advanceTo(until);
      return;
    }
    // Nothing is due before `until`, so the chip may catch up with the wall clock: a key read
    // now is then typed now.
    if (wall > chip.now())
      chip.advanceTo(wall);
    const Picos typedBefore = chip.terminal.lineFreeAt();
    readKeys(until == kNever ? -1 : static_cast<int>((until - wall) / kMillisecond) + 1);
    if (endRequested_ != 0)
      end(0, "");
    // A key or the debugger: the core goes on at once, so the byte meets a running firmware.
    if (chip.terminal.lineFreeAt() != typedBefore || attention_)
      return;
  }
}

bool Board::over(bool primask) const {
  return options_.end && chip.now() >= *options_.end && chip.exceptions.depth() == 0 &&
         chip.exceptions.next(primask) == 0;
}

void Board::end(int code, const std::string& message) {
  chip.setHorizon(std::min(chip.now(), options_.end.value_or(kNever)));
  const Picos limit = chip.now() + kDrainLimit;
  while (!chip.transmittersIdle() && chip.nextEvent() <= limit)
    chip.advanceTo(chip.nextEvent());
  flushScreen(true);
  started_ = false;
  if (options_.finish)
    options_.finish(Ending{code, message});
  std::_Exit(code);
}

void Board::end(const Stop& stop) {
  end(stop.exitCode(), std::string("chip model: ") + stopWord(stop.kind()) + stop.what());
}

}  // namespace sim::session
