// A session around the chip, as a board on the desk has one: how long it runs, how its time keeps
// pace with the wall clock, where the terminal's bytes go and where the keys come from, and how it
// ends. Whatever runs the firmware (the native or the emulated core) drives one of these.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chip/chip.h"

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
  // Keys are read from this file descriptor and typed on the console as they come; end of input
  // or the end key ends the session.
  int keyboard = -1;
  int endKey = 0x1d;  // Ctrl-]; -1 for none (a serial device passes every byte)
  // A descriptor that wants the core's attention when it becomes readable (a debugger's
  // connection): waits end early, and attention() says so.
  int attentionFd = -1;
  // Receives the bytes the terminal shows, in order.
  std::function<void(std::string_view)> screen;
  // Called once, after the last bytes went to the screen. It must not return.
  std::function<void(const Ending&)> finish;
};

class Board {
 public:
  Chip chip;

  void start(SessionOptions options);
  bool inSession() const { return started_; }
  bool paced() const { return options_.paced; }
  // The chip has been reset under a running session (a debugger's reset): its clock starts over.
  void restart();
  // While the core is halted (a debugger), simulated time stands still: the wall clock's lead is
  // not made up afterwards.
  void holdClock();
  void releaseClock();
  // The attention descriptor has become readable; cleared by reading it.
  bool attention();
  // Sets the attention descriptor of a running session.
  void watch(int fd) { options_.attentionFd = fd; }
  // Stops the session from a signal handler's flag: it ends at the next sync.
  void requestEnd() { endRequested_ = 1; }

  // The core calls sync() whenever the chip's time has reached syncAt(): the screen gets its
  // bytes, an interactive session waits for the wall clock and reads keys.
  Picos syncAt() const { return syncAt_; }
  void sync();
  // Nothing happens in the core before `until` (kNever: nothing at all is scheduled): time moves
  // there at once, or, paced, when the wall clock gets there or a key comes first.
  void idleUntil(Picos until);
  // The scripted end has passed and the core, `primask` as given, has no exception running or
  // due.
  bool over(bool primask) const;
  // Ends the session: what the transmitters still hold goes out, the screen gets the rest, and
  // `finish` is called.
  [[noreturn]] void end(int code, const std::string& message);
  [[noreturn]] void end(const Stop& stop);

 private:
  Picos wallElapsed() const;
  void readKeys(int timeoutMs);
  void flushScreen(bool all);

  SessionOptions options_;
  bool started_ = false;
  Picos syncAt_ = kNever;
  std::int64_t wallStart_ = 0;
  std::int64_t heldSince_ = 0;
  bool attention_ = false;
  volatile sig_atomic_t endRequested_ = 0;
  std::string screenBuffer_;
};

// The board of this process: the native core's register access reaches the chip through it.
Board& board();

}  // namespace sim::session
