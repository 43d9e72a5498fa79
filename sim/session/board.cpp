#include "session/board.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "cores/progress.h"

namespace sim::session {

namespace {

// How often a paced session looks at the wall clock and the keyboard, in simulated time.
constexpr Picos kPacingStep = kMillisecond;
// Longest the transmitters get to empty at the end.
constexpr Picos kDrainLimit = 100 * kMillisecond;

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
  chip.reset();
  chip.terminal.attach(options_.console);
  chip.onEventStop([this](const Stop& stop) { end(stop); });
  options_.script.typeFrom(chip, 0);
  drivePinsFrom(0);
  started_ = true;
  restart();
}

void Board::reset() {
  const Picos was = chip.now();
  chip.reset();
  options_.script.typeFrom(chip, was);
  drivePinsFrom(was);
  restart();
}

void Board::drivePinsFrom(Picos from) {
  std::vector<PinDrive> byTime = options_.pins;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const PinDrive& a, const PinDrive& b) { return a.at < b.at; });
  for (const PinDrive& d : byTime)
    chip.drivePin(d.port, d.pin, d.level, d.at < from ? 0 : d.at);
}

void Board::restart() {
  wall_.startAt(chip.now());
  if (options_.end)
    chip.setHorizon(*options_.end);
  syncAt_ = paced() ? chip.now() + kPacingStep : kNever;
  if (options_.end)
    syncAt_ = std::min(syncAt_, *options_.end);
}

bool Board::attention() {
  const bool was = attention_;
  attention_ = false;
  return was;
}

void Board::flushConsole() {
  if (options_.console != nullptr)
    options_.console->flush();
}

// Waits up to `timeoutMs` (-1: for ever) for a key or the attention descriptor; keys are typed
// on the console at the chip's current time.
void Board::readKeys(int timeoutMs) {
  Console* const console = options_.console;
  pollfd fds[2] = {{console != nullptr ? console->input() : -1, POLLIN, 0},
                   {attentionFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0)
    return;
  if ((fds[1].revents & (POLLIN | POLLHUP)) != 0)
    attention_ = true;
  if (console == nullptr || (fds[0].revents & (POLLIN | POLLHUP)) == 0)
    return;
  std::string typed;
  const bool goesOn = console->read(typed);
  chip.type(chip.now(), typed);
  if (!goesOn)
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
    syncAt_ = options_.end && now < *options_.end ? *options_.end : now + kSecond;
    return;
  }
  flushConsole();
  const Picos wall = wall_.elapsed();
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
  flushConsole();
  for (;;) {
    const Picos wall = wall_.elapsed();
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

bool Board::over(const Masks& masks) const {
  return options_.end && chip.now() >= *options_.end && chip.exceptions.depth() == 0 &&
         chip.exceptions.next(masks) == 0;
}

void Board::end(int code, const std::string& message) {
  endedAt_ = chip.now();
  chip.setHorizon(std::min(chip.now(), options_.end.value_or(kNever)));
  const Picos limit = chip.now() + kDrainLimit;
  while (!chip.transmittersIdle() && chip.nextEvent() <= limit)
    chip.advanceTo(chip.nextEvent());
  flushConsole();
  started_ = false;
  if (options_.finish)
    options_.finish(Ending{code, message});
  std::_Exit(code);
}

void Board::end(const Stop& stop) {
  end(stop.exitCode(), std::string("chip model: ") + stopWord(stop.kind()) + stop.what());
}

}  // namespace sim::session
