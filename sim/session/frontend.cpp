#include "frontend.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "session/board.h"
#include "vcd.h"

namespace sim::session {

namespace {

// ---- terminal ----------------------------------------------------------------------------------

termios g_savedTerminal{};
volatile sig_atomic_t g_terminalRaw = 0;

// Async-signal-safe: called from signal handlers and from the session's end alike.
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

// The record file: one line per register access or event, in the order they happened (see
// chip/record.h for the format).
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
  VcdWriter waveforms;
  bool interactive = false;
  std::vector<std::function<std::string()>> reports;
  std::vector<std::function<void(int)>> endActions;
  int pty = -1;  // the console's pseudo-terminal (master side), when --pty
};

Session g_session;

// How every session ends: the terminal as it was (an interactive session also moves off the line
// its raw output left the cursor on), the message of a run the model stopped, the record file.
[[noreturn]] void finish(const Ending& ending) {
  for (const auto& action : g_session.endActions)
    action(ending.code);
  restoreTerminal();
  if (g_session.interactive)
    writeAll(STDERR_FILENO, "\r\n");
  if (!ending.message.empty())
    (void)std::fprintf(stderr, "%s\n", ending.message.c_str());
  for (const auto& report : g_session.reports) {
    if (const std::string text = report(); !text.empty())
      (void)std::fprintf(stderr, "%s\n", text.c_str());
  }
  if (g_session.options.record)
    writeRecord(*g_session.options.record, board().chip.record.lines());
  if (g_session.options.vcd &&
      !g_session.waveforms.write(*g_session.options.vcd, g_session.image, board().chip.now())) {
    (void)std::fprintf(stderr, "simulator: cannot write the waveforms to %s\n",
                       g_session.options.vcd->c_str());
  }
  (void)std::fflush(stderr);
  std::_Exit(ending.code);
}

// Text typed while earlier text is still on the line follows it, so the order of the options
// decides only between texts typed at the same time.
void typeAll(const std::vector<Typed>& typed) {
  std::vector<Typed> ordered = typed;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Typed& a, const Typed& b) { return a.at < b.at; });
  for (const Typed& t : ordered)
    board().chip.type(t.at, t.bytes);
}

}  // namespace

void reportAtEnd(std::function<std::string()> report) {
  g_session.reports.push_back(std::move(report));
}

void onEnd(std::function<void(int)> action) {
  g_session.endActions.push_back(std::move(action));
}

namespace {

// The console on a pseudo-terminal, as a board's serial port appears: raw, so that every byte
// passes unchanged. The slave side stays open here, so that a terminal program may come and go.
int openConsolePty(std::string& path) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    return -1;
  char name[64];
  if (ptsname_r(master, name, sizeof name) != 0)
    return -1;
  path = name;
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0)
    return -1;
  termios raw{};
  if (tcgetattr(slave, &raw) == 0) {
    cfmakeraw(&raw);
    cfsetspeed(&raw, B115200);
    tcsetattr(slave, TCSANOW, &raw);
  }
  return master;
}

void onInterrupt(int) {
  board().requestEnd();
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& image, const Start& start) {
  g_session.image = image;
  try {
    g_session.options = parseOptions(args);
  } catch (const UsageError& e) {
    (void)std::fprintf(stderr, "%s: %s\n%s", image.c_str(), e.what(), usage(image).c_str());
    return kExitUsage;
  }
  const Options& options = g_session.options;
  if (options.help) {
    (void)std::fputs(usage(image).c_str(), stdout);
    return 0;
  }
  if (!options.seconds && !options.pty && !isatty(STDIN_FILENO)) {
    (void)std::fprintf(
        stderr,
        "%s: standard input is not a terminal, so the session cannot be interactive; "
        "give --seconds S for a scripted run\n",
        image.c_str());
    return kExitUsage;
  }
  (void)signal(SIGPIPE, SIG_IGN);

  Board& board = session::board();
  board.chip.reset();
  board.chip.record.enable(options.record.has_value());
  board.chip.findings.setStrict(options.strict);
  // A raw terminal needs its carriage return.
  board.chip.findings.setSink([](const std::string& line) {
    (void)std::fprintf(stderr, "chip model: caution: %s%s", line.c_str(),
                       g_session.interactive ? "\r\n" : "\n");
  });
  reportAtEnd([] {
    const std::string counts = session::board().chip.findings.summary();
    return counts.empty() ? counts : "chip model: " + counts;
  });
  if (options.vcd)
    board.chip.setProbe(&g_session.waveforms);
  typeAll(options.typed);

  SessionOptions session;
  session.end = options.seconds;
  session.screen = [](std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); };
  session.finish = finish;
  session.paced = options.gdb.has_value();
  if (options.pty) {
    std::string path;
    g_session.pty = openConsolePty(path);
    if (g_session.pty < 0) {
      (void)std::fprintf(stderr, "%s: cannot open a pseudo-terminal\n", image.c_str());
      return kExitUsage;
    }
    session.keyboard = g_session.pty;
    session.endKey = -1;
    session.paced = true;
    session.screen = [](std::string_view bytes) { writeAll(g_session.pty, bytes); };
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    (void)std::fprintf(stderr, "%s: console on %s (115200 8-N-1); Ctrl-C ends the session\n",
                       image.c_str(), path.c_str());
  } else if (!options.seconds) {
    g_session.interactive = true;
    makeTerminalRaw();
    (void)std::fprintf(stderr, "%s running; Ctrl-] ends the session\r\n", image.c_str());
    session.keyboard = STDIN_FILENO;
    session.paced = true;
  }
  board.start(std::move(session));
  start(options);
  (void)std::fprintf(stderr, "%s: the core returned\n", image.c_str());
  return kExitFault;
}

}  // namespace sim::session
