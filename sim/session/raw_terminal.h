// The user's terminal in raw mode for an interactive session, restored on every way out: when the
// guard goes (a normal return, an exception), on a terminating signal, and at the session's end,
// which leaves the process with _Exit and so passes no destructor.
#pragma once

namespace sim::session {

class RawTerminal {
 public:
  // Raw mode on `fd` when it is a terminal; nothing otherwise.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Puts back the settings the terminal had, if a guard changed them. Async-signal-safe.
  static void restore();
};

}  // namespace sim::session
