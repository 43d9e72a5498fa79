// Randomized scripted sessions of every bridge revision, on both cores: bytes of all values,
// bursts between two ticks larger than the ring and than the console port's receive FIFO, bytes
// just before and just after a tick, and a long run. Each session must end normally with silent
// sanitizers, and every byte typed must be accounted for: traced by a tick in the order typed,
// reported by a full-ring message, or lost by the port itself (receive FIFO overrun, or a byte
// that arrived while the receiver was off; both from the chip model's record).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "plan.h"
#include "run_program.h"

namespace {

struct Case {
  int revision;
  unsigned seed;
  double seconds;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "r" << c.revision << " seed " << c.seed << ", " << c.seconds << " s";
}

class Robustness : public ::testing::TestWithParam<std::tuple<Case, sessions::Core>> {};

TEST_P(Robustness, EveryTypedByteIsAccountedFor) {
  const auto& [c, core] = GetParam();
  unsigned seed = c.seed;
  // Read before any thread of this process starts.
  if (const char* override =
          std::getenv("BRIDGE_ROBUSTNESS_SEED")) {  // NOLINT(concurrency-mt-unsafe)
    seed = static_cast<unsigned>(std::stoul(override));
  }
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (rerun with BRIDGE_ROBUSTNESS_SEED=" + std::to_string(seed) + ")");
  const sessions::Plan plan = sessions::makePlan(seed, c.seconds, {});
  const std::string image = "bridge-r" + std::to_string(c.revision);
  const std::string record = ::testing::TempDir() + "/robust-" + image + "-" +
                             sessions::nameOf(core) + "-" + std::to_string(seed) + "-" +
                             std::to_string(getpid()) + ".txt";
  const sessions::Run run = sessions::runImage(core, image, sessions::argumentsOf(plan, record));
  const sessions::LineLosses losses = sessions::lossesIn(record);
  (void)std::remove(record.c_str());

  ASSERT_EQ(run.exitCode, 0) << "the firmware must neither hang nor fault\n" << run.diagnostics;
  EXPECT_EQ(run.diagnostics.find("runtime error"), std::string::npos) << run.diagnostics;
  EXPECT_EQ(run.diagnostics.find("Sanitizer"), std::string::npos) << run.diagnostics;
  for (const std::string& problem : sessions::accountFor(c.revision, plan, run.console, losses))
    ADD_FAILURE() << problem;
  if (c.revision != 7) {
    EXPECT_FALSE(losses.bytes.empty() && run.console.find("Buffer hit limit") == std::string::npos)
        << "the bursts must overflow the ring";
  }
}

// A paste far longer than anything the ring can take: over five seconds of input keep the console
// handler busy reporting refused bytes the whole time (holding the ticks back, as on the part),
// and the session still runs to its end, with every byte accounted for.
class LongPaste : public ::testing::TestWithParam<sessions::Core> {};

TEST_P(LongPaste, BusyHandlerRunsToTheEndOfTheSession) {
  const sessions::Core core = GetParam();
  sessions::Plan plan;
  plan.seconds = 7.5;
  plan.bursts.push_back({0.5, std::string(60000, 'x')});
  plan.typed = plan.bursts.front().bytes;
  const std::string record = ::testing::TempDir() + "/paste-" + sessions::nameOf(core) + "-" +
                             std::to_string(getpid()) + ".txt";
  const sessions::Run run =
      sessions::runImage(core, "bridge-r5", sessions::argumentsOf(plan, record));
  const sessions::LineLosses losses = sessions::lossesIn(record);
  (void)std::remove(record.c_str());
  ASSERT_EQ(run.exitCode, 0) << run.diagnostics;
  for (const std::string& problem : sessions::accountFor(5, plan, run.console, losses, false))
    ADD_FAILURE() << problem;
  EXPECT_TRUE(losses.overrun) << "the paste must outrun the receive FIFO";
  EXPECT_NE(run.console.rfind("getSSIReceivedBuffer: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cores, LongPaste,
                         ::testing::Values(sessions::Core::native, sessions::Core::emulated),
                         [](const auto& tested) { return sessions::nameOf(tested.param); });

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

INSTANTIATE_TEST_SUITE_P(Sessions, Robustness,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::Values(sessions::Core::native,
                                                              sessions::Core::emulated)),
                         [](const auto& tested) {
                           const Case& c = std::get<0>(tested.param);
                           return "r" + std::to_string(c.revision) + "_seed" +
                                  std::to_string(c.seed) + "_" +
                                  std::to_string(static_cast<int>(c.seconds)) + "s_" +
                                  sessions::nameOf(std::get<1>(tested.param));
                         });

}  // namespace
