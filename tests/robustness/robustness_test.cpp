// Randomized scripted sessions of every bridge revision: bytes of all values, bursts between two
// ticks larger than the ring and than the console port's receive FIFO, bytes just before and just
// after a tick, and a long run. Each session must end normally with silent sanitizers, and every
// byte typed must be accounted for: traced by a tick in the order typed, reported by a full-ring
// message, or lost by the port itself (receive FIFO overrun, or a byte that arrived while the
// receiver was off; both from the chip model's record).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_parser.h"
#include "sim_run.h"

namespace {

struct Burst {
  double at;
  std::string bytes;
};

struct Plan {
  unsigned seed;
  double seconds;
  std::vector<Burst> bursts;
  std::string typed;  // every byte, in the order it reaches the line
};

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
  }
  return out;
}

// Bursts at random times plus some placed right around the ticks (about k seconds after start);
// the last second stays quiet so the final tick drains what was typed.
Plan makePlan(unsigned seed, double seconds) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byteValue(0, 255);
  std::uniform_int_distribution<int> burstSize(1, 40);
  std::uniform_real_distribution<double> when(0.05, seconds - 1.5);
  Plan plan{seed, seconds, {}, {}};
  std::vector<double> times;
  times.reserve(static_cast<size_t>(seconds) * 3);
  for (int i = 0; i < static_cast<int>(seconds) * 2; ++i) {
    times.push_back(when(random));
  }
  for (int tick = 1; tick < static_cast<int>(seconds) - 1; tick += 2) {
    times.push_back(tick - 0.002);   // just before
    times.push_back(tick + 0.0004);  // just after
  }
  std::sort(times.begin(), times.end());
  for (double at : times) {
    Burst burst{at, {}};
    for (int n = burstSize(random); n > 0; --n) {
      burst.bytes.push_back(static_cast<char>(byteValue(random)));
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
    option << std::fixed << std::setprecision(6) << burst.at << ":" << hex(burst.bytes);
    args.push_back("--type-hex");
    args.push_back(option.str());
  }
  return args;
}

// Bytes the console port lost, from the record's "<time> event lost uart0 0xNN: <why>" lines: a
// receive FIFO overrun, or a byte that arrived while the receiver was off.
std::string lostOnTheLine(const std::string& record) {
  std::ifstream in(record);
  std::string lost;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string at, kind, what, port, value;
    if (fields >> at >> kind >> what >> port >> value && kind == "event" && what == "lost" &&
        port == "uart0") {
      lost.push_back(static_cast<char>(std::stoul(value, nullptr, 0)));
    }
  }
  return lost;
}

bool isSubsequence(const std::string& part, const std::string& whole) {
  size_t at = 0;
  for (char ch : whole) {
    if (at < part.size() && part[at] == ch) {
      ++at;
    }
  }
  return at == part.size();
}

struct Case {
  int revision;
  unsigned seed;
  double seconds;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "r" << c.revision << " seed " << c.seed << ", " << c.seconds << " s";
}

class Robustness : public ::testing::TestWithParam<Case> {};

TEST_P(Robustness, EveryTypedByteIsAccountedFor) {
  const Case& c = GetParam();
  unsigned seed = c.seed;
  // Read before any thread of this process starts.
  if (const char* override =
          std::getenv("BRIDGE_ROBUSTNESS_SEED")) {  // NOLINT(concurrency-mt-unsafe)
    seed = static_cast<unsigned>(std::stoul(override));
  }
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with BRIDGE_ROBUSTNESS_SEED=" + std::to_string(seed) + ")");
  Plan plan = makePlan(seed, c.seconds);
  std::string image = "bridge-r" + std::to_string(c.revision);
  std::string record = ::testing::TempDir() + "/robust-" + image + "-" + std::to_string(seed) +
                       "-" + std::to_string(getpid()) + ".txt";
  SimRun run = runSimulator(image, argumentsOf(plan, record));
  std::string lost = lostOnTheLine(record);
  (void)std::remove(record.c_str());

  ASSERT_EQ(run.exitCode, 0) << "the firmware must neither hang nor fault\n" << run.diagnostics;
  EXPECT_EQ(run.diagnostics.find("runtime error"), std::string::npos) << run.diagnostics;
  EXPECT_EQ(run.diagnostics.find("Sanitizer"), std::string::npos) << run.diagnostics;

  if (c.revision == 7) {
    // No reader of the console ring: everything after the first three bytes is dropped
    // silently, and the console shows only the suite's report and the ticks.
    std::string expected = "-1-ALL TESTS PASSED\r\nTests run: 5\r\n";
    for (int tick = 2; tick <= static_cast<int>(c.seconds); ++tick) {
      expected += "-1-";
    }
    EXPECT_EQ(run.console, expected);
    return;
  }

  Transcript transcript;
  try {
    transcript = parseTranscript(c.revision, run.console);
  } catch (const std::exception& error) {
    FAIL() << "console output does not parse: " << error.what();
  }
  EXPECT_TRUE(transcript.banner);
  EXPECT_EQ(transcript.ticks.size(), static_cast<size_t>(c.seconds));
  EXPECT_EQ(transcript.fullSsiRingMessages, 0) << "the SPI receive ring never overflows";

  std::string traced;
  std::set<char> seen(plan.typed.begin(), plan.typed.end());
  seen.insert('\0');
  for (const TickTrace& tick : transcript.ticks) {
    traced += tick.taken;
    EXPECT_EQ(tick.refused, "") << "the transmit ring is empty at every tick";
    if (c.revision >= 4) {
      EXPECT_EQ(tick.sent, tick.taken) << "the transmit ring hands on what it was given";
    }
    if (c.revision >= 5) {
      EXPECT_EQ(tick.received, tick.taken) << "the loopback returns every frame unchanged";
    }
    for (const std::string& dump : tick.dumps) {
      for (char ch : dump) {
        EXPECT_TRUE(seen.count(ch)) << "a dump shows a byte nobody typed: " << int(ch & 0xFF);
      }
    }
  }
  EXPECT_TRUE(isSubsequence(traced, plan.typed)) << "traced bytes are not in the order typed";
  EXPECT_EQ(plan.typed.size(),
            traced.size() + static_cast<size_t>(transcript.fullConsoleRingMessages) + lost.size())
      << "typed " << plan.typed.size() << ", traced " << traced.size() << ", reported "
      << transcript.fullConsoleRingMessages << ", lost on the line " << lost.size();
  EXPECT_FALSE(lost.empty() && transcript.fullConsoleRingMessages == 0)
      << "the bursts must overflow the ring";
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (int revision = 3; revision <= 7; ++revision) {
    for (unsigned seed : {1u, 2u, 3u}) {
      all.push_back({revision, seed * 7919u + static_cast<unsigned>(revision), 8.5});
    }
    all.push_back({revision, 424242u + static_cast<unsigned>(revision), 40.5});  // a long run
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Sessions, Robustness, ::testing::ValuesIn(cases()),
                         [](const auto& tested) {
                           return "r" + std::to_string(tested.param.revision) + "_seed" +
                                  std::to_string(tested.param.seed) + "_" +
                                  std::to_string(static_cast<int>(tested.param.seconds)) + "s";
                         });

}  // namespace
