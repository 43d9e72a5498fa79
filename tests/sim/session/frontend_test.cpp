// The simulator front end with a fake image (fake_image.cpp) run as a child process: exit
// statuses and messages, exact and repeatable console bytes, typed bytes on either side of a tick,
// the record file, usage errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "chip/time.h"
#include "cores/native/native.h"
#include "run_program.h"

#ifndef FAKE_SIM
#error "FAKE_SIM must name the fake image's simulator binary"
#endif

namespace {

using sim::Picos;

// Blocks until the child has ended, so its exit status, its console bytes and its diagnostics are
// all complete when a test looks at them.
sessions::Run simulate(const std::vector<std::string>& args) {
  return sessions::runProgram(FAKE_SIM, args);
}

// The process id keeps test processes that run side by side out of each other's files. Within one
// process only `what` tells the paths apart, so each caller needs its own word.
std::string tempPath(const char* what) {
  return ::testing::TempDir() + "/fake-" + what + "-" + std::to_string(getpid());
}

// A file that cannot be opened gives no lines rather than an error, so a caller has to look for
// content it expects and not just for the absence of bad lines.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// "12.0000000625" as picoseconds: the record's ten decimals are 100 ps each.
Picos parseSeconds(const std::string& text) {
  // The fraction is read as a whole number, which is right only with exactly ten decimals; the
  // record's patterns admit no other count. In "12.0000000625" it is 625, so 62,500 ps are added
  // to the 12 seconds.
  const std::size_t dot = text.find('.');
  return std::stoll(text.substr(0, dot)) * sim::kSecond + std::stoll(text.substr(dot + 1)) * 100;
}

// Writes all twelve decimals, so no picosecond is lost on the way to `--type`: 1,499,000,000,000
// ps become "1.499000000000". This is not the record's ten-decimal form, and parseSeconds would
// misread it. `at` must not be negative, or the remainder would carry a sign of its own.
std::string secondsText(Picos at) {
  char text[40];
  (void)std::snprintf(text, sizeof text, "%lld.%012lld", static_cast<long long>(at / sim::kSecond),
                      static_cast<long long>(at % sim::kSecond));
  return text;
}

struct Session {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // Compared byte for byte. A row that expects a NUL has to give the length, since a plain literal
  // would end at the first one.
  std::string out;
  std::string err;  // a pattern searched for on stderr; empty: stderr must be empty
};

// googletest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of a dump of the struct.
void PrintTo(const Session& s, std::ostream* out) {
  *out << s.name;
}

class Scripted : public ::testing::TestWithParam<Session> {};

TEST_P(Scripted, EndsWithItsStatusItsBytesAndItsMessage) {
  const Session& s = GetParam();
  const sessions::Run run = simulate(s.args);
  EXPECT_EQ(run.exitCode, s.exitCode) << run.diagnostics;
  EXPECT_EQ(run.console, s.out);
  // An empty pattern would be found in any text, so a run that should say nothing on stderr needs
  // the exact comparison.
  if (s.err.empty())
    EXPECT_EQ(run.diagnostics, "");
  else
    EXPECT_TRUE(std::regex_search(run.diagnostics, std::regex(s.err))) << run.diagnostics;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Scripted,
    ::testing::Values(
        Session{"NormalEnd", {"--seconds", "2.5", "--type", "0.5:ab"}, 0, "RTabT", ""},
        Session{"EscapesAndHexFollowEachOther",
                {"--seconds", "1.5", "--type", "0.5:a\\x00\\\\", "--type-hex", "0.5:ff00"},
                0,
                std::string("RTa\0\\\xff\0", 7),
                ""},
        Session{
            "TypedAfterTheEndIsNotSent", {"--seconds", "1.5", "--type", "1.6:late"}, 0, "RT", ""},
        Session{
            "FaultExitsThree",
            {"--seconds", "2.5", "--type", "0.5:!"},
            3,
            "R",
            "^chip model: bus fault: 0x78 written to UART1 DR \\(0x4000d000\\) before its clock "
            "gate is open \\(RCGC1 bit 1\\)"},
        Session{"ParkedHandlerExitsFour",
                {"--seconds", "2.5", "--type", "0.5:#"},
                4,
                "R",
                "^chip model: parked: the core loops in the handler of exception 21"},
        Session{"CautionReportedOncePerRegisterAndCounted",
                {"--seconds", "1.5", "--type", "0.5:%a%"},
                0,
                "RT%a%",
                "^chip model: caution: 0xffffffff written to UART0 ICR \\(0x4000c044\\): bits "
                "0xffffe80d name no interrupt source; the part ignores them\n"
                "chip model: cautions: no-source 2\n$"},
        Session{"StrictMakesACautionAFault",
                {"--seconds", "1.5", "--strict", "--type", "0.5:a%"},
                3,
                "R",
                "^chip model: fault: 0xffffffff written to UART0 ICR \\(0x4000c044\\): bits "
                "0xffffe80d name no interrupt source; the part ignores them \\(a caution, which "
                "--strict makes a fault\\)\n$"},
        Session{"HungHandlerExitsFour",
                {"--seconds", "5", "--type", "0.5:?"},
                4,
                "R",
                "^chip model: hung: the core polls SYSCTL RIS as 0x100 in the handler of "
                "exception 21, for a change that has not come for 2 simulated seconds"}),
    [](const auto& test) { return std::string(test.param.name); });

struct Usage {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};

void PrintTo(const Usage& u, std::ostream* out) {
  *out << u.name;
}

class UsageError : public ::testing::TestWithParam<Usage> {};

// The empty console shows that the image never started, since its bring-up would have printed R.
// The message is looked up as plain text, so quotes and brackets in it need no escaping.
TEST_P(UsageError, ExitsTwoAndSaysWhy) {
  const Usage& u = GetParam();
  const sessions::Run run = simulate(u.args);
  EXPECT_EQ(run.exitCode, 2) << run.diagnostics;
  EXPECT_EQ(run.console, "");
  EXPECT_NE(run.diagnostics.find(u.err), std::string::npos) << run.diagnostics;
}

// A row about a bad value also passes a valid `--seconds` where it can, so that the option under
// test is the one thing wrong with the command line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(
        Usage{"UnknownOption", {"--bogus"}, "unknown option --bogus"},
        Usage{"NotANumber", {"--seconds", "soon"}, "not a number"},
        Usage{"MissingValue", {"--seconds"}, "--seconds needs a value"},
        Usage{"NoColon", {"--seconds", "1", "--type", "0.5"}, "wants T:BYTES"},
        Usage{"OddHex", {"--seconds", "1", "--type-hex", "0:616"}, "pairs of hex"},
        Usage{"StrayArgument", {"bridge-r5"}, "unexpected argument"},
        Usage{"PinOfNoPort", {"--seconds", "1", "--pin", "PG1=0@0.5"}, "no pin named 'PG1'"},
        Usage{"PinLevelNeitherZeroOneNorZ",
              {"--seconds", "1", "--pin", "PF4=2@0.5"},
              "the level is 0, 1 or z"},
        Usage{"PinWithoutATime", {"--seconds", "1", "--pin", "PF4=0"}, "not PIN=LEVEL@T"},
        Usage{"ProfileNeedsTheEmulatedCore",
              {"--seconds", "1", "--profile", "p.json"},
              "--profile needs the emulated core"},
        Usage{"CoverageNeedsTheEmulatedCore",
              {"--seconds", "1", "--coverage", "c.info"},
              "--coverage needs the emulated core"},
        Usage{
            "ProfileWithoutAFile", {"--seconds", "1", "--profile="}, "--profile needs a file name"},
        Usage{"NoTerminalNeedsSeconds", {}, "give --seconds S"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Determinism, TheSameRunTwiceGivesTheSameBytes) {
  const std::vector<std::string> args = {"--seconds", "3.5",        "--type",
                                         "0.5:hello", "--type-hex", "2.2:00ff7e"};
  const sessions::Run first = simulate(args);
  const sessions::Run second = simulate(args);
  ASSERT_EQ(first.exitCode, 0) << first.diagnostics;
  // Comparing with a literal as well keeps two equally wrong runs from passing. The first tick
  // takes "hello", the second finds nothing, and the third takes the three bytes typed at 2.2 s:
  // twelve bytes with the R, one of them NUL.
  EXPECT_EQ(first.console, std::string("RThelloTT\0\xff~", 12));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.console, first.console);
}

// ---- the record ----

// "<seconds> read  0x<address> 0x<value> <block> <name>[ xN to <seconds>]", "<seconds> event ..."
const std::regex kAccessLine(
    "^([0-9]+\\.[0-9]{10}) (read |write) 0x([0-9a-f]{8}) 0x([0-9a-f]{8}) ([A-Z0-9]+( [A-Z])?) "
    "([A-Z0-9]+)( x([0-9]+) to ([0-9]+\\.[0-9]{10}))?$");
// Tried after the access pattern. The two cannot both match a line, as the word after the time is
// either read or write, or event.
const std::regex kEventLine("^([0-9]+\\.[0-9]{10}) event (.+)$");

// The defaults also serve as the "not found" result of a search: the empty `reg` equals no
// register name, so the comparison fails.
struct Access {
  Picos at = 0;
  bool isWrite = false;
  std::uint32_t address = 0, value = 0;
  std::string reg;
  unsigned repeats = 1;
  // Time of the last access folded into the line; the same as `at` when the line stands for one
  // access.
  Picos lastAt = 0;
};

struct Recorded {
  std::vector<Access> accesses;
  std::vector<std::string> events;
  // Holds unrecognised lines and also well-formed ones whose time runs backwards, so one check for
  // emptiness covers both format and order.
  std::vector<std::string> malformed;
};

Recorded readRecord(const std::string& path) {
  Recorded r;
  Picos previous = 0;
  for (const std::string& line : readLines(path)) {
    std::smatch m;
    Picos at = 0;
    if (std::regex_match(line, m, kAccessLine)) {
      Access a;
      a.at = at = parseSeconds(m[1]);
      a.isWrite = m[2] == "write";
      a.address = static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16));
      a.value = static_cast<std::uint32_t>(std::stoul(m[4], nullptr, 16));
      // Group 6 is the optional port letter inside group 5, so the register is group 7: "GPIO A
      // AFSEL" splits into "GPIO A" and "AFSEL".
      a.reg = m[5].str() + " " + m[7].str();
      a.lastAt = a.at;
      // Without the repeat suffix groups 9 and 10 are empty, and converting them would throw.
      if (m[8].matched) {
        a.repeats = static_cast<unsigned>(std::stoul(m[9]));
        a.lastAt = parseSeconds(m[10]);
      }
      r.accesses.push_back(a);
    } else if (std::regex_match(line, m, kEventLine)) {
      at = parseSeconds(m[1]);
      r.events.push_back(m[2]);
    } else {
      r.malformed.push_back(line);
      // Skips the order check, because `at` is still 0 here and the line would be listed a second
      // time as out of order.
      continue;
    }
    // Equal times are allowed. A folded line counts by its first access, not its last.
    if (at < previous)
      r.malformed.push_back("out of order: " + line);
    previous = at;
  }
  return r;
}

// A run with its record written to a file of its own and read back.
struct RecordedRun {
  sessions::Run run;
  Recorded record;
};

RecordedRun simulateRecorded(std::vector<std::string> args, const char* what) {
  const std::string path = tempPath(what);
  args.insert(args.end(), {"--record", path});
  // Braced initialisers are evaluated from left to right, so the child has finished before its
  // record is read. Turning this into a function call with two arguments would lose that order.
  RecordedRun out{simulate(args), readRecord(path)};
  (void)std::remove(path.c_str());
  return out;
}

TEST(Record, ListsAccessesWithNamesEventsAndFoldedPolls) {
  const RecordedRun recorded = simulateRecorded({"--seconds", "1.5", "--type", "0.5:q"}, "record");
  const sessions::Run& run = recorded.run;
  const Recorded& r = recorded.record;
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  ASSERT_EQ(run.console, "RTq");
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(r.malformed.empty()) << r.malformed.front();

  // Returns a copy of the first access that fits all three values, so a later identical one goes
  // unseen.
  const auto find = [&](bool isWrite, std::uint32_t address, std::uint32_t value) {
    for (const Access& a : r.accesses) {
      if (a.isWrite == isWrite && a.address == address && a.value == value)
        return a;
    }
    return Access{};
  };
  // The data register has one address for both directions: R is written during bring-up, q is read
  // in the console handler. Exceptions 21 and 35 below are the image's vector entries for
  // fakeConsole and fakeTick.
  EXPECT_EQ(find(true, 0x4000C000u, 'R').reg, "UART0 DR");
  EXPECT_EQ(find(false, 0x4000C000u, 'q').reg, "UART0 DR");
  EXPECT_EQ(find(true, 0x400FE104u, 0x1u).reg, "SYSCTL RCGC1");
  EXPECT_EQ(find(true, 0x40004420u, 0x3u).reg, "GPIO A AFSEL");
  for (const char* event : {"cpsie i", "enter 21", "return 21", "enter 35", "return 35"})
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), event), r.events.end()) << event;

  // The crystal's start is waited for by polling RIS: one line for the whole poll, its count and
  // its last time matching one read per access.
  const Access poll = find(false, 0x400FE050u, 0x0u);
  EXPECT_EQ(poll.reg, "SYSCTL RIS");
  // With a single read the span below would be zero on both sides and prove nothing about folding.
  ASSERT_GT(poll.repeats, 1u);
  // N reads have N - 1 intervals between them: five reads would span four access times.
  EXPECT_EQ(
      poll.lastAt - poll.at,
      sim::clocksToPicos(std::uint64_t{poll.repeats - 1} * sim::native::kAccessClocks, 16'000'000));
}

// Reported once, but recorded at every occurrence, with its time among the accesses.
TEST(Record, HoldsEveryCaution) {
  const RecordedRun recorded =
      simulateRecorded({"--seconds", "1.5", "--type", "0.5:%%"}, "cautions");
  const sessions::Run& run = recorded.run;
  const Recorded& r = recorded.record;
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  EXPECT_TRUE(r.malformed.empty()) << r.malformed.front();
  const std::string caution =
      "caution no-source: 0xffffffff written to UART0 ICR (0x4000c044): bits 0xffffe80d name no "
      "interrupt source; the part ignores them";
  // Two typed '%' must give two events, although stderr carries the message once. The event text
  // names the kind of caution and has no "chip model:" prefix.
  EXPECT_EQ(std::count(r.events.begin(), r.events.end(), caution), 2) << run.diagnostics;
}

// ---- typing around a tick ----

TEST(Typing, BytesTypedOneMillisecondEitherSideOfATickLandInTheirTick) {
  // The tick is 1 s of the timer after it starts; the record says when that was.
  const RecordedRun recorded = simulateRecorded({"--seconds", "0.1"}, "start");
  const sessions::Run& probe = recorded.run;
  const Recorded& r = recorded.record;
  ASSERT_EQ(probe.exitCode, 0) << probe.diagnostics;
  // Time 0 would be a valid start, so -1 marks that none was found.
  Picos start = -1;
  // Bit 0 of the control register is what starts timer A; if several writes set it, the last one
  // counts.
  for (const Access& a : r.accesses) {
    if (a.isWrite && a.reg == "TIMER0 CTL" && (a.value & 1u) != 0)
      start = a.at;
  }
  ASSERT_GE(start, 0) << "no timer start in the record";
  // The image loads the timer with one second's worth of clocks. The time carries over to the next
  // run because the same image brings itself up identically, whatever is typed later.
  const Picos tick = start + sim::kSecond;
  // A byte is ten bits at 115200 baud, about 87 microseconds, so a millisecond leaves room for it
  // to arrive before the tick. The 2.5 s take in the second tick, which has to print b.
  const sessions::Run run =
      simulate({"--seconds", "2.5", "--type", secondsText(tick - sim::kMillisecond) + ":a",
                "--type", secondsText(tick + sim::kMillisecond) + ":b"});
  EXPECT_EQ(run.exitCode, 0) << run.diagnostics;
  // Had b been taken by the first tick the console would read RTabT; had a missed it, RTTab.
  EXPECT_EQ(run.console, "RTaTb");
}

}  // namespace
