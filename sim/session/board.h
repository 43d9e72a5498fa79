// A session around the chip, as a board on the desk has one: how long it runs, how its time keeps
// pace with the wall clock, what is attached to the console port and what is typed on it, and how
// it ends. Whatever runs the firmware (the native or the emulated core) drives one of these.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "chip/chip.h"
#include "session/console.h"
#include "session/options.h"
#include "session/pacing.h"
#include "session/script.h"

namespace sim::session {

struct Ending {
  int code = 0;
  std::string message;  // empty for a normal end
};

struct SessionOptions {
  // Scripted: the session ends once this simulated time has passed and no handler is running or
  // due. Nothing from outside happens after it, so the bytes are exact.
  std::optional<Picos> end;
  // Simulated time keeps pace with the wall clock (an interactive session, a debugger, a serial
  // device); otherwise it runs as fast as the host allows.
  bool paced = false;
  // The console port's far end: it gets what the terminal receives, and what is typed there
  // reaches the wire as it comes; the end of its input ends the session.
  Console* console = nullptr;
  // Text typed at simulated times.
  Script script;
  // Pins driven from outside at simulated times, in the order given.
  std::vector<PinDrive> pins;
  // Called once, after the last bytes went to the console. It must not return.
  std::function<void(const Ending&)> finish;
};

class Board {
 public:
  Chip chip;

  // Resets the chip and starts the session on it.
  void start(SessionOptions options);
  bool inSession() const { return started_; }
  bool paced() const { return options_.paced; }
  // A reset of the part under a running session (a debugger's, or the firmware's own): the chip
  // starts over at time 0, the session's clock with it, and the script types what it still has
  // to type.
  void reset();
  // The core starts running from reset: the session's clock starts with it.
  void restart();
  // While the core is halted (a debugger), simulated time stands still.
  void holdClock() { wall_.hold(); }
  void releaseClock() { wall_.release(); }
  // A descriptor that wants the core's attention when it becomes readable (a debugger's
  // connection; -1 for none): waits end early, and attention() says so, once.
  void watch(int fd) { attentionFd_ = fd; }
  bool attention();
  // Stops the session from a signal handler's flag: it ends at the next sync.
  void requestEnd() { endRequested_ = 1; }

  // The core calls sync() whenever the chip's time has reached syncAt(): the console gets its
  // bytes, an interactive session waits for the wall clock and reads keys.
  Picos syncAt() const { return syncAt_; }
  void sync();
  // Nothing happens in the core before `until` (kNever: nothing at all is scheduled): time moves
  // there at once, or, paced, when the wall clock gets there or a key comes first.
  void idleUntil(Picos until);
  // The scripted end has passed and the core, masked as given, has no exception running or due.
  bool over(const Masks& masks) const;
  // Ends the session: what the transmitters still hold goes out, the console gets the rest, and
  // `finish` is called.
  [[noreturn]] void end(int code, const std::string& message);
  [[noreturn]] void end(const Stop& stop);
  // The chip's time when end() was called, before the transmitters drained: where the run ended.
  Picos endedAt() const { return endedAt_; }

 private:
  void readKeys(int timeoutMs);
  // The pins' drives from `from` on at their times; those before it (still held, as a button
  // that stays pressed) at once.
  void drivePinsFrom(Picos from);
  void flushConsole();

  SessionOptions options_;
  bool started_ = false;
  Picos syncAt_ = kNever;
  WallClock wall_;
  int attentionFd_ = -1;
  bool attention_ = false;
  volatile sig_atomic_t endRequested_ = 0;
  Picos endedAt_ = 0;
};

// The board of this process: the native core's register access reaches the chip through it.
Board& board();

}  // namespace sim::session
