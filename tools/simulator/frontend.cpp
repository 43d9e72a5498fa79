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

#include "hostchip/board.h"

namespace simulator {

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
// hostchip/record.h for the format).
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
  bool interactive = false;
  std::function<std::string()> report;
};

Session g_session;

// How every session ends: the terminal as it was (an interactive session also moves off the line
// its raw output left the cursor on), the message of a run the model stopped, the record file.
[[noreturn]] void finish(const hostchip::Ending& ending) {
  restoreTerminal();
  if (g_session.interactive)
    writeAll(STDERR_FILENO, "\r\n");
  if (!ending.message.empty())
    (void)std::fprintf(stderr, "%s\n", ending.message.c_str());
  if (g_session.report)
    (void)std::fprintf(stderr, "%s\n", g_session.report().c_str());
  if (g_session.options.record)
    writeRecord(*g_session.options.record, hostchip::board().chip.record().lines());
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
    hostchip::board().chip.type(t.at, t.bytes);
}

}  // namespace

void reportAtEnd(std::function<std::string()> report) {
  g_session.report = std::move(report);
}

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
  if (!options.seconds && !isatty(STDIN_FILENO)) {
    (void)std::fprintf(
        stderr,
        "%s: standard input is not a terminal, so the session cannot be interactive; "
        "give --seconds S for a scripted run\n",
        image.c_str());
    return kExitUsage;
  }
  (void)signal(SIGPIPE, SIG_IGN);

  hostchip::Board& board = hostchip::board();
  board.chip.reset();
  board.chip.record().enable(options.record.has_value());
  typeAll(options.typed);

  hostchip::SessionOptions session;
  session.end = options.seconds;
  session.screen = [](std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); };
  session.finish = finish;
  if (!options.seconds) {
    g_session.interactive = true;
    makeTerminalRaw();
    (void)std::fprintf(stderr, "%s running; Ctrl-] ends the session\r\n", image.c_str());
    session.keyboard = STDIN_FILENO;
  }
  board.start(std::move(session));
  start(options);
  (void)std::fprintf(stderr, "%s: the core returned\n", image.c_str());
  return hostchip::kExitFault;
}

}  // namespace simulator
