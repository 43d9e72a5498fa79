#include "frontend.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "hostchip/simulation.h"
#include "options.h"

namespace simulator {

namespace {

constexpr double kScriptedSpeed = 16.0;
constexpr double kInteractiveSpeed = 1.0;
constexpr char kEndKey = 0x1d;  // Ctrl-]

// ---- terminal ----------------------------------------------------------------------------------

termios g_savedTerminal{};
volatile sig_atomic_t g_terminalRaw = 0;

// Async-signal-safe: called from signal handlers and from the model's exit path alike.
void restoreTerminal() {
  if (g_terminalRaw) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    g_terminalRaw = 0;
  }
}

void onTerminatingSignal(int sig) {
  restoreTerminal();
  _exit(128 + sig);
}

void makeTerminalRaw() {
  if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
    return;
  termios raw = g_savedTerminal;
  cfmakeraw(&raw);
  g_terminalRaw = 1;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigaction(sig, &action, nullptr);
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
}

// ---- output -------------------------------------------------------------------------------------

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;  // a closed pipe: nobody reads the console any more
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The record file, one entry per line, in the order things happened:
//   Name(0x..., 0x...)     a driver operation with its arguments in lower-case hex (a pointer
//                          argument by its low 32 bits); hwRead32(address), hwWrite32(address,
//                          value); IdleSpin is not recorded
//   lost uart0 0x41        a byte that reached the receive FIFO while it was full (overrun)
//   lost uart0 0x41 receiver-off
//                          a byte typed while UART0 was not clocked, not enabled or PA0 not routed
//   unsent uart0 0x41 pin-not-routed
//                          a byte the firmware sent while PA1 was not routed to UART0
//   lost ssi0 0x31         a frame that completed while the SSI receive FIFO was full
//   chip model: fault: ... / chip model: hung: ...
//                          the message the run ended with, if the model ended it
void writeRecord(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : lines)
    out << line << '\n';
  if (!out)
    (void)std::fprintf(stderr, "simulator: cannot write the record to %s\n", path.c_str());
}

struct Session {
  std::string image;
  Options options;
};

Session g_session;

// How every session ends: the last console bytes, the terminal as it was (an interactive session
// also moves off the line its raw output left the cursor on), and the record file if asked for.
void closeSession(std::string_view rest, const std::vector<std::string>& record, bool interactive) {
  writeAll(STDOUT_FILENO, rest);
  restoreTerminal();
  if (interactive)
    writeAll(STDERR_FILENO, "\r\n");
  if (g_session.options.record)
    writeRecord(*g_session.options.record, record);
}

[[noreturn]] void finish(std::string_view rest, bool interactive) {
  closeSession(rest, hostchip::chip().record(), interactive);
  (void)std::fflush(stderr);
  std::_Exit(0);
}

// Console bytes go to stdout as they are sent; a run the model ends closes the session too.
hostchip::SimulationOptions sessionOptions(const hostchip::Vector* vectors, double speed,
                                           bool interactive) {
  hostchip::SimulationOptions sim;
  sim.vectors = vectors;
  sim.speed = speed;
  sim.output = [](std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); };
  sim.onExit = [interactive](const hostchip::ExitReport& report) {
    closeSession(report.output, report.record, interactive);
  };
  return sim;
}

// Queues the typed text in time order; text typed while earlier text is still on the line follows
// it.
void typeAll(const std::vector<Typed>& typed) {
  std::vector<Typed> ordered = typed;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Typed& a, const Typed& b) { return a.at < b.at; });
  for (const Typed& t : ordered)
    hostchip::chip().lineType(0, t.at, t.bytes);
}

[[noreturn]] void interactive(const hostchip::Vector* vectors, double speed) {
  makeTerminalRaw();
  (void)std::fprintf(stderr, "%s running; Ctrl-] ends the session\r\n", g_session.image.c_str());
  hostchip::startSimulation(sessionOptions(vectors, speed, true));
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    const std::string_view keys(buffer, static_cast<std::size_t>(n));
    const std::size_t end = keys.find(kEndKey);
    hostchip::chip().lineTypeNow(0, keys.substr(0, end));
    if (end != std::string_view::npos)
      break;
  }
  finish(hostchip::haltSimulation(), true);
}

[[noreturn]] void scripted(const hostchip::Vector* vectors, double speed, hostchip::Nanos end) {
  hostchip::SimulationOptions sim = sessionOptions(vectors, speed, false);
  sim.endAt = end;
  sim.outputIntervalSeconds = 0.05;
  hostchip::startSimulation(std::move(sim));
  hostchip::waitForEnd();
  finish(hostchip::haltSimulation(), false);
}

}  // namespace

int run(int argc, char** argv, const char* image, const hostchip::Vector* vectors) {
  g_session.image = image;
  try {
    g_session.options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    (void)std::fprintf(stderr, "%s: %s\n%s", image, e.what(), usage(image).c_str());
    return kExitUsage;
  }
  const Options& options = g_session.options;
  if (options.help) {
    (void)std::fputs(usage(image).c_str(), stdout);
    return 0;
  }
  if (!options.seconds && !isatty(STDIN_FILENO)) {
    (void)std::fprintf(
        stderr,
        "%s: standard input is not a terminal, so the session cannot be interactive; "
        "give --seconds S for a scripted run\n",
        image);
    return kExitUsage;
  }
  (void)signal(SIGPIPE, SIG_IGN);

  hostchip::Chip& chip = hostchip::chip();
  chip.reset();
  chip.setRecording(options.record.has_value());
  typeAll(options.typed);
  if (options.seconds)
    scripted(vectors, options.speed.value_or(kScriptedSpeed), *options.seconds);
  interactive(vectors, options.speed.value_or(kInteractiveSpeed));
}

}  // namespace simulator
