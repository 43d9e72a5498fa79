/*
 * Builds a reproducible schedule of random typing for one simulated session, turns it into
 * command-line options, and afterwards checks the session's output against it. makePlan's result
 * feeds both ends: argumentsOf encodes its bursts for the run, and accountFor compares its typed
 * bytes with the parsed transcript. The record file has to be read by lossesIn between the two,
 * because accountFor adds those losses to its count. The functions share no mutable state.
 */
#include "plan.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace sessions {

namespace {

// One byte on the line at 115200 baud, 8-N-1.
constexpr double kByteTime = 10.0 / 115200;
// The first tick comes a second after the timer starts, which is a little after reset.
constexpr double kFirstTick = 1.002;

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a negative char would shift to a negative index into kDigits.
  for (unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

// Greedy match: "ac" is found in "abc" because the unmatched b is simply passed over. An empty
// part matches anything.
bool isSubsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char ch : whole) {
    if (at < part.size() && part[at] == ch) {
      ++at;
    }
  }
  return at == part.size();
}

// Moves a burst out of any window around a tick.
double awayFromTicks(double at, double length, double margin) {
  // Tries the ticks in order until the burst ends before the next window. With a margin of 0.010,
  // a 12-byte burst at 0.995 would end at about 0.996, past 0.992, so it moves to 1.012. The loop
  // ends only if a burst fits between windows: its length plus twice the margin must stay under a
  // second.
  for (int tick = 0;; ++tick) {
    const double t = kFirstTick + tick;
    if (at + length < t - margin)
      return at;
    if (at <= t + margin)
      at = t + margin;
  }
}

}  // namespace

// All start times are drawn first, then each burst's size and bytes, so changing the order or
// number of draws changes what a seed means. Needs seconds of at least 1.55 and a longestBurst of
// at least 1, or the distributions get reversed ranges.
Plan makePlan(unsigned seed, double seconds, const PlanShape& shape) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byteValue(0, 255);
  std::uniform_int_distribution<int> burstSize(1, shape.longestBurst);
  std::uniform_real_distribution<double> when(0.05, seconds - 1.5);
  Plan plan{seed, seconds, {}, {}};
  std::vector<double> times;
  times.reserve(static_cast<size_t>(seconds) * 3);
  for (int i = 0; i < static_cast<int>(seconds) * 2; ++i) {
    times.push_back(when(random));
  }
  if (shape.nearTicks) {
    // Every other tick: 5.5 seconds gives bursts around 1.002 and 3.002.
    for (int tick = 0; tick < static_cast<int>(seconds) - 2; tick += 2) {
      times.push_back(kFirstTick + tick - 0.002);   // just before
      times.push_back(kFirstTick + tick + 0.0004);  // just after
    }
  }
  // The loop below relies on time order: lineFree only moves forward, and typed is joined in the
  // order of the bursts.
  std::sort(times.begin(), times.end());
  double lineFree = 0;
  for (double at : times) {
    Burst burst{at, {}};
    for (int n = burstSize(random); n > 0; --n) {
      burst.bytes.push_back(static_cast<char>(byteValue(random)));
    }
    if (!shape.nearTicks) {
      // Bytes typed while earlier ones are on the line follow them; the window test is on when
      // they really arrive.
      burst.at =
          awayFromTicks(std::max(burst.at, lineFree),
                        static_cast<double>(burst.bytes.size()) * kByteTime, shape.tickMargin);
      // Moving a burst can push it into the quiet end. It is dropped before lineFree changes, so
      // it takes no line time and its bytes never enter typed.
      if (burst.at > seconds - 1.5)
        continue;
      lineFree = burst.at + static_cast<double>(burst.bytes.size()) * kByteTime;
    }
    plan.bursts.push_back(burst);
  }
  // Bursts may overlap on the line; the line keeps them in option order, which is time order.
  for (const Burst& burst : plan.bursts) {
    plan.typed += burst.bytes;
  }
  return plan;
}

std::vector<std::string> argumentsOf(const Plan& plan, const std::string& record) {
  std::vector<std::string> args = {"--seconds", std::to_string(plan.seconds), "--record", record};
  for (const Burst& burst : plan.bursts) {
    std::ostringstream option;
    // Six decimals keep the start to a microsecond, well under the 87 or so that one byte takes.
    option << std::fixed << std::setprecision(6) << burst.at << ":" << hex(burst.bytes);
    args.push_back("--type-hex");
    args.push_back(option.str());
  }
  return args;
}

// Record lines "<time> event lost uart0 0xNN: <why>".
LineLosses lossesIn(const std::string& recordPath) {
  // A record that cannot be opened yields no losses, not an error.
  std::ifstream in(recordPath);
  LineLosses losses;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string at, kind, what, port, value;
    if (fields >> at >> kind >> what >> port >> value && kind == "event" && what == "lost" &&
        port == "uart0") {
      // Base 0 accepts the 0x prefix, and the conversion stops at the colon that follows the
      // digits.
      losses.bytes.push_back(static_cast<char>(std::stoul(value, nullptr, 0)));
      losses.overrun = losses.overrun || line.find("receive FIFO full") != std::string::npos;
    }
  }
  return losses;
}

std::vector<std::string> accountFor(int revision, const Plan& plan, const std::string& console,
                                    const LineLosses& losses, bool everyTick) {
  std::vector<std::string> problems;
  const auto problem = [&](const std::string& text) { problems.push_back(text); };
  if (revision == 7) {
    // No reader of the console ring: everything after the first three bytes is dropped
    // silently, and the console shows only the suite's report and the ticks.
    std::string expected = "-1-ALL TESTS PASSED\r\nTests run: 5\r\n";
    // Starts at 2 because the text above already holds the first -1-; 3.5 seconds adds two more.
    for (int tick = 2; tick <= static_cast<int>(plan.seconds); ++tick) {
      expected += "-1-";
    }
    if (console != expected)
      problem("r7's console is not the suite's report followed by -1- once a second");
    return problems;
  }
  Transcript transcript;
  try {
    transcript = parseTranscript(revision, console);
  } catch (const std::exception& error) {
    problem(std::string("the console does not parse: ") + error.what());
    return problems;
  }
  if (!transcript.banner)
    problem("no start banner");
  // With everyTick the count must equal the whole seconds, 3 for a 3.5 second session; without it
  // one tick is enough.
  if (everyTick ? transcript.ticks.size() != static_cast<size_t>(plan.seconds)
                : transcript.ticks.empty())
    problem(std::to_string(transcript.ticks.size()) + " ticks in " + std::to_string(plan.seconds) +
            " s");
  if (transcript.fullSsiRingMessages != 0)
    problem("the SPI receive ring overflowed");

  std::string traced;
  std::set<char> seen(plan.typed.begin(), plan.typed.end());
  // Zero is accepted in a dump even when the plan typed none.
  seen.insert('\0');
  for (const TickTrace& tick : transcript.ticks) {
    traced += tick.taken;
    if (!tick.refused.empty())
      problem("the transmit ring refused a byte, though it is empty at every tick");
    // Compared tick by tick, so a byte handed on one tick late is a problem even if the totals
    // agree.
    if (revision >= 4 && tick.sent != tick.taken)
      problem("the transmit ring did not hand on what it was given");
    if (revision >= 5 && tick.received != tick.taken)
      problem("the loopback did not return every frame unchanged");
    for (const std::string& dump : tick.dumps) {
      for (char ch : dump) {
        if (seen.count(ch) == 0)
          problem("a dump shows a byte nobody typed: " + std::to_string(ch & 0xFF));
      }
    }
  }
  // Lost bytes leave gaps, so only the order is checked here; an empty trace would pass, and the
  // count below catches that.
  if (!isSubsequence(traced, plan.typed))
    problem("traced bytes are not in the order typed");
  // Each full-ring message stands for one byte: 30 traced, 6 reported and 4 lost account for 40
  // typed.
  const size_t accounted =
      traced.size() + static_cast<size_t>(transcript.fullConsoleRingMessages) + losses.bytes.size();
  if (accounted != plan.typed.size()) {
    problem("typed " + std::to_string(plan.typed.size()) + ", traced " +
            std::to_string(traced.size()) + ", reported " +
            std::to_string(transcript.fullConsoleRingMessages) + ", lost on the line " +
            std::to_string(losses.bytes.size()));
  }
  return problems;
}

std::string withoutAddresses(const std::string& console) {
  static const std::regex kBanner(
      "^Starting!\r\n Memory location: ([0-9a-f]+)  has: [0-9]+\r\n"
      "Memory location: ([0-9a-f]+)  has: [0-9]+\r\n([0-9a-f]+): [0-9]+\r\n");
  std::smatch match;
  if (!std::regex_search(console, match, kBanner))
    return console;
  std::string out = console;
  // Last group first, since the positions refer to the original text and a replacement of another
  // length shifts whatever follows it. The "has" values stay, so they are still compared.
  for (int group = 3; group >= 1; --group) {
    out.replace(static_cast<size_t>(match.position(group)),
                static_cast<size_t>(match.length(group)), "ADDRESS");
  }
  return out;
}

}  // namespace sessions
