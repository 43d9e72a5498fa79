// The simulator front end: its command line, and whole runs of a fake image's simulator binary
// (scripted output, exit statuses, the record file, an interactive session on a pseudo-terminal).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "options.h"
#include "sim_run.h"

#ifndef FAKE_SIM
#error "FAKE_SIM must name the fake image's simulator binary"
#endif

namespace {

using hostchip::kMillisecond;
using simulator::parseOptions;
using simulator::Typed;

// ---- command line ----

TEST(Options, ParsesTimesEscapesAndHexInOrder) {
  // The doubled backslashes reach the parser as single ones, so it sees the escapes themselves.
  // Only the first colon splits time from bytes; the later one is data. Spaces between hex digits
  // are skipped, and "--speed=4" covers the form with an equals sign.
  const auto options =
      parseOptions({"--seconds", "2.5", "--type", "0.5:a\\n\\x00\\xff\\\\:b", "--type-hex",
                    "1.25:61 62 0063", "--speed=4", "--record", "r.txt"});
  EXPECT_EQ(options.seconds, 2500 * kMillisecond);
  EXPECT_EQ(options.speed, 4.0);
  EXPECT_EQ(options.record, "r.txt");
  // The lengths are explicit because both strings contain a NUL: a, line feed, NUL, 0xff,
  // backslash, colon and b make 7 bytes, and "61 62 0063" makes 4. Both typing options feed one
  // list, in command-line order.
  const std::vector<Typed> typed = {{500 * kMillisecond, std::string("a\n\0\xff\\:b", 7)},
                                    {1250 * kMillisecond, std::string("ab\0c", 4)}};
  EXPECT_EQ(options.typed, typed);
}

struct BadArguments {
  const char* name;
  std::vector<std::string> args;
  // A fragment that must occur in the error message, so the rest of the wording can change without
  // breaking the case.
  const char* reason;
};

void PrintTo(const BadArguments& c, std::ostream* out) {
  *out << c.name;
}

class RejectedArguments : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RejectedArguments, SayWhy) {
  const BadArguments& c = GetParam();
  // Only UsageError counts as a proper rejection; another exception type escapes this handler and
  // fails the test. If parsing succeeds, FAIL ends the test at once.
  try {
    parseOptions(c.args);
    FAIL() << "accepted";
  } catch (const simulator::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
  }
}

// Each row breaks one rule. For instance, "616" has three digits and leaves one without a partner,
// and "\xg" has no hex digit after the x. The name field becomes the test's name, so it must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedArguments,
    ::testing::Values(BadArguments{"UnknownOption", {"--bogus"}, "unknown option --bogus"},
                      BadArguments{"MissingValue", {"--seconds"}, "--seconds needs a value"},
                      BadArguments{"NotANumber", {"--seconds", "soon"}, "not a number"},
                      BadArguments{"NegativeTime", {"--type", "-1:a"}, "must not be negative"},
                      BadArguments{"NoColon", {"--type", "0.5"}, "wants T:BYTES"},
                      BadArguments{"UnknownEscape", {"--type", "0:\\q"}, "unknown escape \\q"},
                      BadArguments{"LoneBackslash", {"--type", "0:a\\"}, "lone backslash"},
                      BadArguments{"EmptyHexEscape", {"--type", "0:\\xg"}, "\\x needs"},
                      BadArguments{"OddHex", {"--type-hex", "0:616"}, "pairs of hex digits"},
                      BadArguments{"ZeroSpeed", {"--speed", "0"}, "--speed"},
                      BadArguments{"StrayArgument", {"bridge-r5"}, "unexpected argument"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- whole runs ----

// Runs the fake image's simulator with stdin from /dev/null.
SimRun simulate(const std::vector<std::string>& args) {
  return runProgram(FAKE_SIM, args);
}

struct Session {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  // An empty string is found in any text, so "" means that stderr is not checked.
  const char* err;  // must appear on stderr
};

void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

class Scripted : public ::testing::TestWithParam<Session> {};

// The console must match byte for byte, while stderr only has to contain the given text. All three
// checks are non-fatal, so one failing run reports every mismatch.
TEST_P(Scripted, GivesExactlyTheConsoleBytesAndTheExitStatus) {
  const Session& s = GetParam();
  const SimRun run = simulate(s.args);
  EXPECT_EQ(run.exitCode, s.exitCode) << run.diagnostics;
  EXPECT_EQ(run.console, s.out);
  EXPECT_NE(run.diagnostics.find(s.err), std::string::npos) << run.diagnostics;
}

// The image prints R after bring-up and T plus the pending bytes on each tick, so "ab" at 0.5 s
// gives "RTabT" by 2.5 s. With '~' the tick due at about 1 s spins for 100 ms, past the end at
// 1.05 s, and must still print. '!' and '#' act in the console handler before the first tick,
// which is why only R comes out.
INSTANTIATE_TEST_SUITE_P(
    Runs, Scripted,
    ::testing::Values(
        Session{"TwoTicks", {"--seconds", "2.5", "--type", "0.5:ab"}, 0, "RTabT", ""},
        Session{"EscapesAndHexQueueOnTheLine",
                {"--seconds", "1.5", "--type", "0.5:a\\x00\\\\", "--type-hex", "0.5:ff00"},
                0,
                std::string("RTa\0\\\xff\0", 7),
                ""},
        Session{
            "TickDueBeforeTheEndFinishes", {"--seconds", "1.05", "--type", "0.5:~"}, 0, "RT~", ""},
        Session{
            "TypingAfterTheEndIsNotSent", {"--seconds", "1.5", "--type", "1.6:late"}, 0, "RT", ""},
        Session{
            "FaultEndsWithStatusThree",
            {"--seconds", "2.5", "--type", "0.5:!"},
            3,
            "R",
            "chip model: fault: UARTCharPut on UART1 (0x4000d000) before its clock gate is open"},
        Session{"ParkedHandlerEndsWithStatusFour",
                {"--seconds", "9", "--type", "0.5:#"},
                4,
                "R",
                "chip model: hung: the handler of vector entry 21"},
        Session{"BadOptionIsAUsageError", {"--seconds", "x"}, 2, "", "usage: tools/sim fake-image"},
        Session{"NoTerminalNeedsSeconds", {}, 2, "", "give --seconds S"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Record, FileListsCallsThenEventsInOrder) {
  // The process id keeps test processes that run at the same time from sharing a record file.
  const std::string path = ::testing::TempDir() + "/fake-record-" + std::to_string(getpid());
  const SimRun run = simulate({"--seconds", "1.5", "--type", "0.5:q", "--record", path});
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  (void)std::remove(path.c_str());
  // These follow the image's bring-up order. SysCtlClockGet comes before UARTConfigSetExpClk
  // because it is evaluated as one of its arguments; its result appears there as 0xf42400, or
  // 16,000,000, next to 0x1c200, or 115200 baud.
  const std::vector<std::string> start = {
      "SysCtlClockSet(0x7803d40)",
      "SysCtlPeripheralEnable(0x20000001)",
      "SysCtlPeripheralEnable(0x10000001)",
      "SysCtlPeripheralEnable(0x10100001)",
      "GPIOPinTypeUART(0x40004000, 0x3)",
      "SysCtlClockGet()",
      "UARTConfigSetExpClk(0x4000c000, 0xf42400, 0x1c200, 0x60)",
  };
  // Must be fatal: the next line takes the first seven lines, which would run past the end of a
  // shorter record.
  ASSERT_GE(lines.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), start);
  const auto get = std::find(lines.begin(), lines.end(), "UARTCharGetNonBlocking(0x4000c000)");
  // 0x71 is 'q', the typed byte. The puts for R and T carry other values, so this finds the echo
  // and not the first output.
  const auto put = std::find(lines.begin(), lines.end(), "UARTCharPut(0x4000c000, 0x71)");
  EXPECT_NE(get, lines.end());
  EXPECT_GT(put, get) << "the tick prints q after the console handler read it";
}

// An interactive session on a pseudo-terminal: keys reach the console, Ctrl-] ends it with status 0
// and the terminal's modes as they were.
TEST(Interactive, TypesKeysAndRestoresTheTerminalOnCtrlBracket) {
  // The test plays the person at the keyboard on the master side, and the simulator gets the slave
  // as its terminal. The parent keeps its own slave descriptor open so that the modes can still be
  // read after the child has gone.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Taken before the fork, so these are the modes from before the simulator touches the terminal.
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Starts a new session, which detaches the child from the terminal the tests were started
    // from.
    setsid();
    // Input, output and errors all go to the pseudo-terminal, so the session's messages and the
    // console bytes arrive mixed in one stream at the master.
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    // Without --seconds the session has no scripted end and runs until Ctrl-]. The cast matters
    // because the end marker of a variadic call must have pointer type.
    execl(FAKE_SIM, FAKE_SIM, "--speed", "8", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and 127 then fails the status check below.
    _exit(127);
  }
  // Text is only ever appended, so output that arrived in the same read as an earlier match is
  // still found by a later wait.
  std::string seen;
  // Reads until `text` shows up; the deadline only guards against a hang, it measures nothing.
  auto waitFor = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master, POLLIN, 0};
      // The 100 ms limit returns control to the loop, so the deadline is still checked while the
      // child is silent.
      if (poll(&fd, 1, 100) > 0) {
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        // A failed read returns -1, which would turn into a huge length in the cast, so only
        // positive counts are appended.
        if (n > 0)
          seen.append(buffer, static_cast<std::size_t>(n));
      }
    }
    // Searched again because the loop also ends at the deadline; this tells the two cases apart.
    return seen.find(text) != std::string::npos;
  };
  EXPECT_TRUE(waitFor("Ctrl-] ends the session")) << seen;
  EXPECT_TRUE(waitFor("R")) << seen;
  // Sent only after R has been seen, when the image has finished setting up its console. The next
  // tick then prints T followed by both keys.
  ASSERT_EQ(write(master, "hi", 2), 2);
  EXPECT_TRUE(waitFor("Thi")) << seen;
  // 0x1d is the byte a terminal sends for Ctrl-].
  ASSERT_EQ(write(master, "\x1d", 1), 1);
  int status = 0;
  // Waiting for the exit comes before reading the modes, since the simulator may restore them as
  // late as its own shutdown.
  waitpid(pid, &status, 0);
  // The exit status has a meaning only after a normal exit, so a child killed by a signal fails on
  // the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // The local flags hold line buffering and echo; the input and output flags hold the carriage
  // return and line feed translations. A change left in one of them would affect the user's shell
  // afterwards.
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "line discipline left raw";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(master);
  close(slave);
}

}  // namespace
