/*
 * Puts a terminal into raw mode and restores its saved settings on destruction, on request or on a
 * terminating signal.
 */
#include "session/raw_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

namespace sim::session {

namespace {

termios g_saved{};
int g_fd = -1;
volatile sig_atomic_t g_raw = 0;

void onTerminatingSignal(int sig) {
  RawTerminal::restore();
  _exit(128 + sig);
}

}  // namespace

RawTerminal::RawTerminal(int fd) {
  if (tcgetattr(fd, &g_saved) != 0)
    return;
  g_fd = fd;
  termios raw = g_saved;
  cfmakeraw(&raw);
  // Set before the handlers and the mode change, so a signal arriving in between still restores
  // the terminal.
  g_raw = 1;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigaction(sig, &action, nullptr);
  }
  tcsetattr(fd, TCSAFLUSH, &raw);
}

RawTerminal::~RawTerminal() {
  restore();
}

void RawTerminal::restore() {
  // Makes repeated calls harmless, and calls when no terminal was switched.
  if (g_raw != 0) {
    tcsetattr(g_fd, TCSAFLUSH, &g_saved);
    g_raw = 0;
  }
}

}  // namespace sim::session
