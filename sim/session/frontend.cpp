/*
 * Turns a command line into a running session. run() parses the options, lets the core prepare,
 * picks a console (pseudo-terminal, raw terminal or output only), starts the board with it and
 * then hands control to the core. A session that has started ends in finish(), which tells the end
 * actions the status, prints the reports, writes the requested files and exits the process.
 * g_session links the two, since finish() receives nothing but the ending.
 */
#include "session/frontend.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/board.h"
#include "session/console.h"
#include "session/pty.h"
#include "session/raw_terminal.h"
#include "session/record_file.h"
#include "session/vcd.h"

namespace sim::session {

namespace {

// A scripted session writes the console's bytes in pieces of this size.
constexpr std::size_t kScriptedChunk = 4096;
// Ctrl-] ends an interactive session.
constexpr int kEndKey = 0x1d;

// Lives at file scope because the board and the chip are given pointers to `console` and
// `waveforms`, which must stay valid until the process exits.
struct Session {
  std::string image;
  Options options;
  VcdWriter waveforms;
  bool interactive = false;
  std::vector<std::function<std::string()>> reports;
  std::vector<std::function<void(int)>> endActions;
  std::optional<Console> console;
};

Session g_session;

// How every session ends: the terminal as it was (an interactive session also moves off the line
// its raw output left the cursor on), the message of a run the model stopped, the record file.
[[noreturn]] void finish(const Ending& ending) {
  for (const auto& action : g_session.endActions)
    action(ending.code);
  // Comes before any message below: in raw mode a bare "\n" would not return the cursor to the
  // left edge.
  RawTerminal::restore();
  if (g_session.interactive)
    (void)std::fputs("\r\n", stderr);
  if (!ending.message.empty())
    (void)std::fprintf(stderr, "%s\n", ending.message.c_str());
  for (const auto& report : g_session.reports) {
    if (const std::string text = report(); !text.empty())
      (void)std::fprintf(stderr, "%s\n", text.c_str());
  }
  const Options& options = g_session.options;
  if (options.record && !writeRecord(*options.record, board().chip.record))
    (void)std::fprintf(stderr, "simulator: cannot write the record to %s\n",
                       options.record->c_str());
  if (options.vcd && !g_session.waveforms.write(*options.vcd, g_session.image, board().chip.now()))
    (void)std::fprintf(stderr, "simulator: cannot write the waveforms to %s\n",
                       options.vcd->c_str());
  (void)std::fflush(stderr);
  // _Exit runs no destructors or atexit handlers and need not flush stdio, hence the explicit
  // terminal restore and the flush of stderr above.
  std::_Exit(ending.code);
}

// Runs in signal context, so it only has a flag set; the session ends at the board's next sync.
void onInterrupt(int) {
  board().requestEnd();
}

}  // namespace

void reportAtEnd(std::function<std::string()> report) {
  g_session.reports.push_back(std::move(report));
}

void onEnd(std::function<void(int)> action) {
  g_session.endActions.push_back(std::move(action));
}

int run(const std::vector<std::string>& args, const std::string& image, const Core& core) {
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
  // An interactive session needs a terminal for its keys; a scripted end or a pseudo-terminal does
  // without one.
  if (!options.seconds && !options.pty && !isatty(STDIN_FILENO)) {
    (void)std::fprintf(
        stderr,
        "%s: standard input is not a terminal, so the session cannot be interactive; "
        "give --seconds S for a scripted run\n",
        image.c_str());
    return kExitUsage;
  }
  (void)signal(SIGPIPE, SIG_IGN);
  try {
    if (core.prepare)
      core.prepare(options);
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "%s: %s\n", image.c_str(), e.what());
    return kExitUsage;
  }

  Board& board = session::board();
  board.chip.record.enable(options.record.has_value());
  board.chip.findings.setStrict(options.strict);
  // A raw terminal needs its carriage return.
  board.chip.findings.setSink([](const std::string& line) {
    (void)std::fprintf(stderr, "chip model: caution: %s%s", line.c_str(),
                       g_session.interactive ? "\r\n" : "\n");
  });
  // Added after `prepare`, so reports the core registered there are printed before these counts.
  reportAtEnd([] {
    const std::string counts = session::board().chip.findings.summary();
    return counts.empty() ? counts : "chip model: " + counts;
  });
  if (options.vcd)
    board.chip.setProbe(&g_session.waveforms);

  SessionOptions session;
  session.end = options.seconds;
  session.script = Script(options.typed);
  session.pins = options.pins;
  session.finish = finish;
  // With a debugger even a run with --seconds is paced; the two interactive branches below set it
  // for themselves.
  session.paced = options.gdb.has_value();
  std::unique_ptr<RawTerminal> raw;
  // Takes precedence over --seconds for the choice of console, while the scripted end set above
  // still applies.
  if (options.pty) {
    std::string path;
    const int pty = openConsolePty(path);
    if (pty < 0) {
      (void)std::fprintf(stderr, "%s: cannot open a pseudo-terminal\n", image.c_str());
      return kExitUsage;
    }
    // With no end key, Ctrl-] passes through as data, so SIGINT and SIGTERM are what end this
    // session from outside.
    g_session.console.emplace(pty, pty, -1);
    session.paced = true;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    (void)std::fprintf(stderr, "%s: console on %s (115200 8-N-1); Ctrl-C ends the session\n",
                       image.c_str(), path.c_str());
  } else if (!options.seconds) {
    g_session.interactive = true;
    raw = std::make_unique<RawTerminal>(STDIN_FILENO);
    (void)std::fprintf(stderr, "%s running; Ctrl-] ends the session\r\n", image.c_str());
    // Raw mode turns off the terminal's signal keys, so Ctrl-C goes to the console as a byte and
    // the end key is needed to leave.
    g_session.console.emplace(STDIN_FILENO, STDOUT_FILENO, kEndKey);
    session.paced = true;
  } else {
    // Nothing is read from stdin here; the console's input comes from the script alone.
    g_session.console.emplace(-1, STDOUT_FILENO, -1);
    g_session.console->setChunk(kScriptedChunk);
  }
  session.console = &*g_session.console;
  board.start(std::move(session));
  core.start(options);
  (void)std::fprintf(stderr, "%s: the core returned\n", image.c_str());
  return kExitFault;
}

}  // namespace sim::session
