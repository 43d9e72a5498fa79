// The example image on the emulated core, watched through its waveforms as a logic analyser
// would: PF1 toggles every 100 ms to the picosecond (SysTick at 80 MHz from the PLL), and PF3
// follows the button on PF4, pressed and released from outside at given times, within the GPIO
// interrupt's latency.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"
#include "vcd_trace.h"

namespace {

constexpr long long kMillisecond = 1'000'000'000;
constexpr long long kPress = 350 * kMillisecond;
constexpr long long kRelease = 620'300'000'000;
// From the edge to the handler's store: entry, and a dozen instructions at 80 MHz.
constexpr long long kLatency = 2'000'000;

// The instants at which a trace goes from 0 to 1 or from 1 to 0.
std::vector<long long> toggles(const vcd::Trace& trace) {
  std::vector<long long> at;
  for (std::size_t i = 1; i < trace.size(); ++i) {
    const unsigned before = trace[i - 1].second, now = trace[i].second;
    if (before <= 1 && now <= 1 && before != now)
      at.push_back(trace[i].first);
  }
  return at;
}

class ExampleImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path =
        ::testing::TempDir() + "/button-blink-" + std::to_string(getpid()) + ".vcd";
    run_ = sessions::runProgram(EMULATOR, {EXAMPLE_ELF, "--strict", "--seconds", "1", "--pin",
                                           "PF4=0@0.35", "--pin", "PF4=z@0.6203", "--vcd", path});
    traces_ = vcd::read(path);
    (void)std::remove(path.c_str());
  }
  sessions::Run run_;
  std::map<std::string, vcd::Trace> traces_;
};

TEST_F(ExampleImage, RunsStrictWithoutAFinding) {
  EXPECT_EQ(run_.exitCode, 0) << run_.diagnostics;
  EXPECT_EQ(run_.diagnostics, "");
}

TEST_F(ExampleImage, BlinksEvery100MillisecondsExactly) {
  const std::vector<long long> led = toggles(traces_["pf1"]);
  ASSERT_GE(led.size(), 9u) << "a toggle every 100 ms in the second";
  for (std::size_t i = 1; i < led.size(); ++i)
    EXPECT_EQ(led[i] - led[i - 1], 100 * kMillisecond) << "toggle " << i;
  EXPECT_GT(led[0], 100 * kMillisecond) << "the first count to 0 comes after the set-up";
  EXPECT_LT(led[0], 101 * kMillisecond);
}

TEST_F(ExampleImage, EchoesTheButtonsEdges) {
  const vcd::Trace& button = traces_["pf4"];
  const std::vector<long long> pressed = toggles(button);
  ASSERT_EQ(pressed.size(), 2u) << "pressed, then released to its pull-up";
  EXPECT_EQ(pressed[0], kPress);
  EXPECT_EQ(pressed[1], kRelease);
  EXPECT_EQ(vcd::valueAt(button, kPress - 1), 1u) << "pulled up";
  // The set-up leaves PF3 high (after a moment low as an output before its first write).
  std::vector<long long> echo = toggles(traces_["pf3"]);
  std::erase_if(echo, [](long long at) { return at < kMillisecond; });
  ASSERT_EQ(echo.size(), 2u);
  EXPECT_GT(echo[0], kPress);
  EXPECT_LT(echo[0], kPress + kLatency);
  EXPECT_EQ(vcd::valueAt(traces_["pf3"], echo[0]), 0u);
  EXPECT_GT(echo[1], kRelease);
  EXPECT_LT(echo[1], kRelease + kLatency);
  EXPECT_EQ(vcd::valueAt(traces_["pf3"], echo[1]), 1u);
}

TEST(ExampleImageDriven, AgainstItsLedIsAFightThatStopsTheRun) {
  const sessions::Run run =
      sessions::runProgram(EMULATOR, {EXAMPLE_ELF, "--seconds", "1", "--pin", "PF1=1@0.25"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.diagnostics.find("chip model: fault: at 0.2500000000 s PF1 is driven high from "
                                 "outside and low by the port"),
            std::string::npos)
      << run.diagnostics;
}

}  // namespace
